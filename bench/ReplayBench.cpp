// A recorded 10-stage session (the test player from stage 1, one failure revived on the way)
// played again headless, as `corvane --replay FILE --headless` does it: SDL, the engine, the
// launch and main scenes, and every recorded frame. Goal: under a second for the whole replay.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "app/replay/RecordedPlay.h"
#include "app/replay/ReplayRun.h"
#include "engine/content/Assets.h"
#include "engine/core/Log.h"

namespace {

void ReplayTenStagesHeadless(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path file = fs::temp_directory_path() / ("corvane-bench-" + std::to_string(std::random_device{}()) + ".replay");
    engine::Content::SetRoot(CORVANE_CONTENT_DIR);
    Corvane::RecordedPlayResult recorded;
    {
        engine::LogCapture quiet;
        Corvane::RecordedPlayOptions options;
        options.stages = 10;
        options.failStage = 4;
        options.services.rewardedSeconds = 1.0f;
        recorded = Corvane::RecordPlay(options, file.string());
    }
    if (!recorded.ok) {
        state.SkipWithError(("the session could not be recorded: " + recorded.error).c_str());
        return;
    }
    Corvane::ReplayOptions options;
    options.file = file.string();
    options.headless = true;
    options.contentDir = CORVANE_CONTENT_DIR;
    for (auto _ : state) {
        engine::LogCapture quiet;
        // The result line goes to the standard output like the game's; the benchmark's own
        // table follows it.
        if (Corvane::RunReplay(options) != 0) {
            state.SkipWithError("the replay did not play");
            break;
        }
    }
    state.counters["frames"] = static_cast<double>(recorded.frames);
    state.counters["stages"] = recorded.cleared;
    std::error_code ec;
    fs::remove(file, ec);
}
BENCHMARK(ReplayTenStagesHeadless)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

}  // namespace
