#pragma once

#include <cstdint>
#include <vector>

namespace autoplay {

// CPU time of this thread in milliseconds: what one frame costs, without the time the
// machine gave to other work meanwhile. Wall time where the thread clock is missing.
double ThreadMilliseconds();
// Monotonic wall-clock time in milliseconds: what the frame took, waits for the machine included.
double WallMilliseconds();
// Resident memory of this process in MB, from /proc/self/status; 0 where there is none.
double ResidentMegabytes();

// Frame times counted to the microsecond in a table of fixed size: a run of any length keeps
// no list that grows with it. The median is the one a sorted list would give, to the microsecond.
class FrameTimes {
public:
    void Add(double ms);
    double Median() const;
    double Max() const { return max; }

private:
    std::vector<std::uint32_t> bins = std::vector<std::uint32_t>(100000);  // up to 100 ms
    long long count = 0;
    double max = 0;
};

}  // namespace autoplay
