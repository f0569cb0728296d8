/*
 * Reads the command line of an unattended run into AutoplayOptions. One function only looks for
 * the flag that asks for such a run; the other walks the arguments once, storing each value as it
 * goes and logging the first mistake it meets. The numeric options share one strict parser, and
 * the check that involves two options waits until the walk is over.
 */
#include "app/autoplay/Autoplay.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/Log.h"

namespace {

// Accepts a whole decimal number from 0 to max and leaves out untouched otherwise. The end pointer
// must reach the terminator, so "12x" fails, and the early test keeps an empty string from passing
// as 0.
bool ParseCount(const char* text, long long max, long long& out) {
    if (!text || !text[0])
        return false;
    char* end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    if (*end || v < 0 || v > max)
        return false;
    out = v;
    return true;
}

}  // namespace

bool IsAutoplayCommand(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--autoplay") == 0)
            return true;
    return false;
}

// A false result can leave options partly filled, since values before the bad argument are already
// stored.
bool ParseAutoplayOptions(int argc, char** argv, AutoplayOptions& options) {
    static const char* const kUsage =
        "--autoplay N [--seed S] [--data-dir DIR] [--content DIR] [--screenshot FILE] [--soak] "
        "[--fail-every K] [--journal] [--die-at-write W]";
    bool haveCount = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        long long number = 0;
        if (arg == "--headless") {
            // Plain flags continue past the extra ++i at the end of the loop, which skips the
            // value of the other options: for "--seed 7 --soak", i goes from 1 over the 7 to 3.
            continue;
        } else if (arg == "--soak") {
            options.soak = true;
            continue;
        } else if (arg == "--journal") {
            options.journal = true;
            continue;
        } else if (arg == "--autoplay") {
            if (!ParseCount(value, 100000, number) || number < 1) {
                engine::Log::Error("--autoplay needs the number of stages to clear (1 or more)");
                return false;
            }
            options.stages = static_cast<int>(number);
            haveCount = true;
        } else if (arg == "--die-at-write") {
            if (!ParseCount(value, 0x7fffffffffffffffLL, number) || number < 1) {
                engine::Log::Error("--die-at-write needs the number of the write to die before (1 or more)");
                return false;
            }
            options.dieAtWrite = number;
        } else if (arg == "--fail-every") {
            if (!ParseCount(value, 100000, number)) {
                engine::Log::Error("--fail-every needs a whole number of stages (0 never fails)");
                return false;
            }
            options.failEvery = static_cast<int>(number);
            // Asking for failures implies a soak.
            options.soak = true;
        } else if (arg == "--seed") {
            if (!ParseCount(value, 0x7fffffffffffffffLL, number)) {
                engine::Log::Error("--seed needs a whole number");
                return false;
            }
            options.seed = static_cast<std::uint64_t>(number);
        } else if (arg == "--data-dir" || arg == "--content" || arg == "--screenshot") {
            if (!value || !value[0]) {
                engine::Log::Error("missing value after " + arg);
                return false;
            }
            (arg == "--data-dir"  ? options.dataDir
             : arg == "--content" ? options.contentDir
                                  : options.screenshot) = value;
        } else {
            engine::Log::Error("autoplay: unknown option '" + arg + "' (" + kUsage + ")");
            return false;
        }
        ++i;
    }
    // Checked after the loop because the two options may come in either order.
    if (haveCount && options.soak && !options.screenshot.empty()) {
        engine::Log::Error(std::string("autoplay: --screenshot is not taken with --soak (") + kUsage + ")");
        return false;
    }
    return haveCount;
}
