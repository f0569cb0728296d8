/*
 * Measures time and memory for the run's report. Frame times go into a histogram with one bin per
 * microsecond, and the median is read from it by walking up the counts.
 */
#include "app/autoplay/FrameTimes.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

namespace autoplay {

double ThreadMilliseconds() {
#ifdef CLOCK_THREAD_CPUTIME_ID
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) == 0)
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
#endif
    return WallMilliseconds();
}

double WallMilliseconds() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double ResidentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    // VmRSS is given in kB.
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
}

void FrameTimes::Add(double ms) {
    ++count;
    max = std::max(max, ms);
    // 16.5 ms lands in bin 16500; anything beyond the table shares the last bin.
    const auto bin = static_cast<std::size_t>(std::max(0.0, ms) * 1000.0);
    ++bins[std::min(bin, bins.size() - 1)];
}

double FrameTimes::Median() const {
    if (count == 0)
        return 0;
    long long seen = 0;
    for (std::size_t i = 0; i < bins.size(); ++i) {
        seen += bins[i];
        // With 4 frames this stops at the third in order, the upper middle one. The last bin has
        // no exact value, so max stands in.
        if (seen > count / 2)
            return i + 1 < bins.size() ? static_cast<double>(i) / 1000.0 : max;
    }
    return max;
}

}  // namespace autoplay
