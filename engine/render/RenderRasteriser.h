#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct SDL_Surface;

namespace engine {

class Sprite;

// Rasterises sprites on a thread of its own, so a sprite shown at a new size (a target popping
// up, a resized window) does not stall the frame while its SVG is drawn again. The renderer
// queues jobs, keeps drawing the nearest size it has, and turns finished surfaces into
// textures on the main thread (textures belong to the renderer's thread).
class RenderRasteriser {
public:
    struct Job {
        std::uint64_t serial;
        int bucket;
        int width, height;
        std::shared_ptr<const Sprite> sprite;  // kept alive until drawn
    };
    struct Done {
        std::uint64_t serial;
        int bucket;
        SDL_Surface* surface;  // the taker frees it
        std::shared_ptr<const Sprite> sprite;
        std::string problem;  // why there is no surface
    };

    RenderRasteriser() = default;
    // Waits for the job in progress; unclaimed surfaces are freed.
    ~RenderRasteriser();
    RenderRasteriser(const RenderRasteriser&) = delete;
    RenderRasteriser& operator=(const RenderRasteriser&) = delete;

    void Queue(Job job);
    std::vector<Done> TakeFinished();
    // Blocks until every queued job is done (tests, pictures).
    void Wait();

private:
    void Run();

    std::thread worker;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<Job> jobs;
    std::vector<Done> done;
    bool busy = false;
    bool stopping = false;
};

}  // namespace engine
