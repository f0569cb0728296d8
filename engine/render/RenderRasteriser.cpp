#include "engine/render/RenderRasteriser.h"

#include <SDL.h>

#include "engine/platform/Platform.h"
#include "engine/render/Sprite.h"

namespace engine {

RenderRasteriser::~RenderRasteriser() {
    {
        std::lock_guard<std::mutex> lock(mutex);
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
        // One thread only: the picture is drawn now and taken with the next finished batch.
        std::string problem;
        SDL_Surface* surface = job.sprite->Rasterise(job.width, job.height, &problem);
        std::lock_guard<std::mutex> lock(mutex);
        done.push_back({job.serial, job.bucket, surface, std::move(job.sprite), std::move(problem)});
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

std::vector<RenderRasteriser::Done> RenderRasteriser::TakeFinished() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<Done> out;
    out.swap(done);
    return out;
}

void RenderRasteriser::Wait() {
    std::unique_lock<std::mutex> lock(mutex);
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
