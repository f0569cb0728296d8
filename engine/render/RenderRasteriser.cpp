/*
 * Turns queued sprite jobs into surfaces along one of two paths, chosen by platform::HasThreads().
 * With threads, the first Queue starts a worker that pops jobs under the mutex, draws them
 * unlocked and appends the results to the done list. Without, nothing is drawn until TakeFinished
 * or Wait calls Advance, which feeds the front job to a BandedRaster kept across calls. Either way
 * results come out in the order they were queued.
 */
#include "engine/render/RenderRasteriser.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/platform/Platform.h"
#include "engine/render/Sprite.h"

namespace engine {

namespace {

// What a frame may spend on rasters without threads: about 4 ms of this SVG rasteriser in the
// browser, next to a 16.7 ms frame.
constexpr long kBandPixelsPerFrame = 64 * 1024;

}  // namespace

BandedRaster::BandedRaster(std::shared_ptr<const Sprite> sprite, int width, int height)
    : sprite(std::move(sprite)), width(width), height(height) {}

BandedRaster::~BandedRaster() {
    if (surface)
        SDL_FreeSurface(surface);
}

long BandedRaster::Step(long pixels) {
    if (done)
        return 0;
    if (!surface) {
        sprite->RasterSize(width, height, fullWidth, fullHeight);
        // A picture within the budget is not cut up: at 65536 pixels, 256 × 256 is drawn whole,
        // while 512 × 512 gets a surface that later calls go on filling.
        if (long(fullWidth) * fullHeight > pixels && fullWidth > 0 && fullHeight > 1)
            surface = SDL_CreateRGBSurfaceWithFormat(0, fullWidth, fullHeight, 32, SDL_PIXELFORMAT_RGBA32);
        if (!surface)
            return DrawWhole();
    }
    // At least one row, so a row wider than the budget still makes progress, and no more than are
    // left: 65536 pixels at width 512 give 128 rows.
    const int rows = int(std::clamp<long>(pixels / fullWidth, 1, fullHeight - nextRow));
    SDL_Surface* band = sprite->RasteriseRows(width, height, nextRow, rows);
    if (!band) {
        // Not a picture that cuts into bands: drawn whole after all.
        SDL_FreeSurface(surface);
        return DrawWhole();
    }
    // Copied row by row because the two surfaces may differ in pitch.
    for (int y = 0; y < rows; ++y)
        std::memcpy(static_cast<char*>(surface->pixels) + std::size_t(nextRow + y) * surface->pitch,
                    static_cast<const char*>(band->pixels) + std::size_t(y) * band->pitch, std::size_t(fullWidth) * 4);
    SDL_FreeSurface(band);
    nextRow += rows;
    done = nextRow >= fullHeight;
    return long(fullWidth) * rows;
}

long BandedRaster::DrawWhole() {
    surface = sprite->Rasterise(width, height, &problem);
    done = true;
    return long(fullWidth) * fullHeight;
}

SDL_Surface* BandedRaster::Take(std::string& why) {
    SDL_Surface* out = done ? surface : nullptr;
    // Ownership passes to the caller; a pointer kept here would be freed again by the destructor.
    if (out)
        surface = nullptr;
    why = problem;
    return out;
}

RenderRasteriser::~RenderRasteriser() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the mutex, so the worker cannot miss it between testing its condition and
        // going to sleep.
        stopping = true;
        jobs.clear();
    }
    wake.notify_all();
    if (worker.joinable())
        worker.join();
    for (Done& d : done)
        if (d.surface)
            SDL_FreeSurface(d.surface);
}

void RenderRasteriser::Queue(Job job) {
    if (!platform::HasThreads()) {
        jobs.push_back(std::move(job));
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        jobs.push_back(std::move(job));
        if (!worker.joinable())
            worker = std::thread([this] { Run(); });
    }
    wake.notify_one();
}

void RenderRasteriser::Advance(long pixels) {
    // Each band reads the whole SVG again, so a frame draws at most one band, and starts the
    // next job only while a good part of its share is left.
    while (!jobs.empty()) {
        Job& job = jobs.front();
        if (!banding)
            banding = std::make_unique<BandedRaster>(job.sprite, job.width, job.height);
        pixels -= banding->Step(pixels);
        if (!banding->Done())
            return;
        std::string problem;
        SDL_Surface* surface = banding->Take(problem);
        banding.reset();
        // `job` refers to the front of the queue, so its fields are moved out before the pop.
        done.push_back({job.serial, job.bucket, surface, std::move(job.sprite), std::move(problem)});
        jobs.pop_front();
        // From a share of 65536, a 100 × 100 job leaves 55536 and the next one starts; below 16384
        // it waits for the next call.
        if (pixels < kBandPixelsPerFrame / 4)
            return;
    }
}

std::vector<RenderRasteriser::Done> RenderRasteriser::TakeFinished() {
    if (!platform::HasThreads())
        Advance(kBandPixelsPerFrame);
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<Done> out;
    out.swap(done);
    return out;
}

void RenderRasteriser::Wait() {
    if (!platform::HasThreads()) {
        Advance(std::numeric_limits<long>::max());
        return;
    }
    std::unique_lock<std::mutex> lock(mutex);
    // An empty queue is not enough: the worker pops a job before drawing it, and `busy` covers
    // that time.
    idle.wait(lock, [this] { return jobs.empty() && !busy; });
}

void RenderRasteriser::Run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return stopping || !jobs.empty(); });
        if (stopping)
            return;
        Job job = std::move(jobs.front());
        jobs.pop_front();
        busy = true;
        // Unlocked while drawing, so Queue and TakeFinished do not wait for a slow picture.
        lock.unlock();
        std::string problem;
        SDL_Surface* surface = job.sprite->Rasterise(job.width, job.height, &problem);
        lock.lock();
        busy = false;
        // The sprite goes back with the result, so it is let go on the main thread.
        done.push_back({job.serial, job.bucket, surface, std::move(job.sprite), std::move(problem)});
        if (jobs.empty())
            idle.notify_all();
    }
}

}  // namespace engine
