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

// A raster drawn a band of rows at a time, so that on a single thread a large SVG (a target
// popping up) is spread over frames instead of holding one up.
class BandedRaster {
public:
    BandedRaster(std::shared_ptr<const Sprite> sprite, int width, int height);
    ~BandedRaster();
    BandedRaster(const BandedRaster&) = delete;
    BandedRaster& operator=(const BandedRaster&) = delete;

    // Draws about `pixels` more of the picture (a small one whole); returns the pixels drawn.
    long Step(long pixels);
    bool Done() const { return done; }
    // The finished picture, as Rasterise(width, height) gives it (the taker frees it), or null
    // with `problem` saying why.
    SDL_Surface* Take(std::string& problem);

private:
    long DrawWhole();  // Rasterise at once; the pixels drawn

    std::shared_ptr<const Sprite> sprite;
    int width, height;
    int fullWidth = 0, fullHeight = 0;
    int nextRow = 0;
    SDL_Surface* surface = nullptr;
    std::string problem;
    bool done = false;
};

// Rasterises sprites on a thread of its own, so a sprite shown at a new size (a target popping
// up, a resized window) does not stall the frame while its SVG is drawn again. The renderer
// queues jobs, keeps drawing the nearest size it has, and turns finished surfaces into
// textures on the main thread (textures belong to the renderer's thread). Where there are no
// threads, the jobs are drawn in bands on the main thread, a share of each frame.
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

    // Without threads: queued jobs are drawn in bands from TakeFinished, a frame's share at a time.
    void Advance(long pixels);

    std::unique_ptr<BandedRaster> banding;  // the front job's, without threads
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
