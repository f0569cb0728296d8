/*
 * Turns the program's arguments into a filled GameOptions and tells the caller whether to run,
 * stop quietly or report a bad command line. One builder binds the options to the fields of a
 * GameOptions, and both parsing and the help text go through it, so the two describe the same set.
 * Parsing writes values straight into those fields while the library enforces ranges and which
 * options need or exclude others. After a successful parse, the general values that an autoplay
 * run also uses are copied into its own options.
 */
#include "app/CommandLine.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <limits>
#include <map>
#include <memory>

#include "services/ServicesOptions.h"

#ifndef CORVANE_VERSION
// Used when the build defines no version, so --version then prints "corvane 0". A definition from
// the build must be a quoted string, because it is appended to a std::string.
#define CORVANE_VERSION "0"
#endif

namespace {

// "WxH" with both sides from 1 to 8192.
bool ParseSize(const std::string& text, int& width, int& height) {
    // Splits at the first x of either case: "1080x1920" splits at index 4 into "1080" and "1920".
    // The outputs are written only on success, so a refused text leaves the caller's numbers as
    // they were.
    const std::size_t x = text.find_first_of("xX");
    // Without this test npos + 1 would wrap to 0 and both halves would be the whole text, so "540"
    // would pass as 540 by 540.
    if (x == std::string::npos)
        return false;
    // std::stoi throws when a half has no number, as in "x960", or when it doesn't fit an int;
    // both end as an ordinary false.
    try {
        std::size_t usedW = 0, usedH = 0;
        const std::string w = text.substr(0, x), h = text.substr(x + 1);
        const int wv = std::stoi(w, &usedW), hv = std::stoi(h, &usedH);
        // std::stoi stops quietly at the first character it can't use, so the used counts must
        // match the lengths: in "10x20x30" the second half is "20x30", of which 2 of 5 characters
        // are read, and it is refused. Signs are tested separately because std::stoi would accept
        // "+540" in full.
        if (w.empty() || h.empty() || usedW != w.size() || usedH != h.size() || w[0] == '-' || w[0] == '+' ||
            h[0] == '-' || h[0] == '+' || wv < 1 || hv < 1 || wv > 8192 || hv > 8192)
            return false;
        width = wv;
        height = hv;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Builds the parser over `o`; the same one answers --help.
std::unique_ptr<CLI::App> MakeParser(GameOptions& o) {
    // The options keep references to fields of `o`, and some callbacks capture it, so `o` must
    // outlive the returned parser.
    auto cli = std::make_unique<CLI::App>(
        "Corvane: throw knives into a turning trunk; a knife that hits a knife fails the stage.\n"
        "Without options the game opens its window; the player's progress is kept in the per-user\n"
        "data folder (or --data-dir), with corvane.log beside it.",
        "corvane");
    cli->set_version_flag("--version", std::string("corvane ") + CORVANE_VERSION, "print the version and exit");
    cli->get_formatter()->column_width(32);

    const std::string game = "The game";
    cli->add_flag("--headless", o.app.headless, "run without a window, with fixed 1/60 s frames")->group(game);
    CLI::Option* autoplay = nullptr;  // set below; the game's own options exclude it
    auto* frames = cli->add_option("--frames", o.app.frames, "stop after N frames")
                       ->type_name("N")
                       ->check(CLI::Range(0, 1000000000))
                       ->group(game);
    cli->add_option("--screenshot", o.screenshot,
                    "write the last frame as PNG (headless: drawn off-screen; one frame when --frames is "
                    "not given)")
        ->type_name("FILE.png")
        ->check([](const std::string& v) { return v.empty() ? std::string("needs a file name") : std::string(); })
        ->group(game);
    // A callback is used because one value fills several fields: "540x960" sets both the picture
    // size and the window size, and sizeGiven records that the size was typed and isn't a default.
    auto* size = cli->add_option_function<std::string>(
                        "--size",
                        [&o](const std::string& v) {
                            // The result can be ignored here: the check below runs before this
                            // callback, so the text is already known to parse.
                            ParseSize(v, o.renderWidth, o.renderHeight);
                            o.app.windowWidth = o.renderWidth;
                            o.app.windowHeight = o.renderHeight;
                            o.sizeGiven = true;
                        },
                        "picture size off-screen (default 1080x1920), the window's size otherwise (default "
                        "540x960, then the size it last had)")
                     ->type_name("WxH")
                     ->check(
                         [](const std::string& v) {
                             // The numbers are thrown away; only validity matters here. To CLI11
                             // an empty string means accepted, and any other string is the error
                             // shown to the user.
                             int w = 0, h = 0;
                             return ParseSize(v, w, h) ? std::string()
                                                       : std::string("needs WIDTHxHEIGHT in pixels, each from 1 "
                                                                     "to 8192 (for example 1080x1920)");
                         },
                         "WxH")
                     ->group(game);
    auto* vsync = cli->add_flag("--vsync", o.app.vsync, "wait for vertical sync instead of sleeping to 60 frames a second")
                      ->group(game);
    auto* fullscreen = cli->add_flag("--fullscreen", o.app.fullscreen,
                                     "start in full screen (F11 or Alt+Enter toggles it)")
                           ->group(game);
    cli->add_option("--data-dir", o.dataDir,
                    "keep the player's settings (and corvane.log) in DIR, created when missing (also "
                    "CORVANE_DATA_DIR)")
        ->type_name("DIR")
        ->group(game);
    cli->add_option("--content", o.contentDir, "read the game's content from DIR")->type_name("DIR")->group(game);
    auto* show = cli->add_option("--show", o.show,
                                 "open a screen or popup for a picture: home, game, knife_screen, level_failed, "
                                 "level_bonus, message, settings, quit_game, daily_reward, free_gift, "
                                 "item_granted (entrances take up to 3 s; no app-open advertisement)")
                     ->type_name("NAME")
                     ->group(game);
    const std::string designer = "Replays and level design";
    auto* record = cli->add_option("--record", o.record,
                                   "write the session as a replay when the game ends (F9 in the window saves "
                                   "a bug report: a replay, a picture and the log in the data folder)")
                       ->type_name("FILE")
                       ->group(designer);
    // Exclusions work in both directions in CLI11, so declaring this one here also stops --record
    // from being combined with --replay. The option named in excludes must already be registered,
    // which fixes the order of these blocks.
    auto* replay = cli->add_option("--replay", o.replay,
                                   "play a recorded session again frame for frame (with --headless, "
                                   "--screenshot, --size, --content) and print the autoplay's result line")
                       ->type_name("FILE")
                       ->excludes(record)
                       ->group(designer);
    auto* stage = cli->add_option("--stage", o.stage,
                                  "play stage N with the level, target and obstacles it gets, on a store in "
                                  "memory (the player's progress is not touched)")
                      ->type_name("N")
                      ->check(CLI::Range(1, 1000000))
                      ->excludes(replay)
                      ->group(designer);
    cli->add_option("--level", o.level, "likewise, the stage that plays this level of the catalogue")
        ->type_name("NAME")
        ->excludes(replay)
        ->excludes(stage)
        ->group(designer);
    cli->add_flag("--watch", o.watch,
                  "reload a content file when it changes on disk and start the stage again; a bad edit "
                  "is reported as the checker does and the last good content keeps running")
        ->excludes(replay)
        ->group(designer);
    // The names are matched without regard to case, so "INFO" gives LogLevel::Info; a name outside
    // the map is a parse error.
    static const std::map<std::string, engine::LogLevel> levels = {
        {"error", engine::LogLevel::Error}, {"warning", engine::LogLevel::Warning}, {"info", engine::LogLevel::Info}};
    cli->add_option("--log-level", o.logLevel,
                    "the lowest level of line shown on the console: error, warning (default) or info; "
                    "corvane.log always takes information lines")
        ->type_name("LEVEL")
        ->transform(CLI::CheckedTransformer(levels, CLI::ignore_case))
        ->group(game);

    const std::string test = "Unattended runs";
    AutoplayOptions& a = o.autoplay;
    autoplay = cli->add_option("--autoplay", a.stages,
                               "headless: the test player plays N stages and prints one result line")
                   ->type_name("N")
                   ->check(CLI::Range(1, 100000))
                   ->group(test);
    // The upper bound is the largest signed 64-bit value although the field is unsigned, so
    // 9223372036854775807 is accepted and the next number is refused.
    cli->add_option("--seed", a.seed, "with --autoplay: the random seed (default 1)")
        ->type_name("S")
        ->check(CLI::Range(std::uint64_t{0}, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())))
        ->needs(autoplay)
        ->group(test);
    auto* soak = cli->add_flag("--soak", a.soak,
                               "with --autoplay: play like a person (fails, revives, restarts, home, knives, "
                               "rewards) and print what it did and the resident memory")
                     ->needs(autoplay)
                     ->group(test);
    // Giving a rate also turns soak on, so --soak needn't be typed as well; this holds for 0 too,
    // which is soak play without the deliberate failures. The captured `a` refers to a part of
    // `o`, not to a local object, so the callback stays valid after this function returns.
    cli->add_option_function<int>(
           "--fail-every",
           [&a](const int& k) {
               a.failEvery = k;
               a.soak = true;
           },
           "with --autoplay: play as --soak, failing about one stage start in K (default 5; 0 never)")
        ->type_name("K")
        ->check(CLI::Range(0, 100000))
        ->needs(autoplay)
        ->group(test);
    cli->add_flag("--journal", a.journal,
                  "with --autoplay: print each committed change of the stored progress")
        ->needs(autoplay)
        ->group(test);
    cli->add_option("--die-at-write", a.dieAtWrite,
                    "with --autoplay: kill the process just before its W-th file write (crash tests)")
        ->type_name("W")
        ->check(CLI::Range(1LL, std::numeric_limits<long long>::max()))
        ->needs(autoplay)
        ->group(test);
    // Done last because `autoplay` is null until its option is registered. --data-dir, --content
    // and --log-level are not in the list and stay usable with --autoplay. get_option throws for
    // an unknown name, so renaming --watch or --level means changing it here too.
    for (CLI::Option* windowOnly : {frames, size, vsync, fullscreen, show, record, replay, stage, cli->get_option("--watch"),
                                    cli->get_option("--level")})
        windowOnly->excludes(autoplay);
    cli->get_option("--screenshot")->excludes(soak);

    // The services' options join the same parser, so they appear in the same help and their errors
    // are reported in the same way.
    services::AddServicesOptions(*cli, o.services);
    return cli;
}

}  // namespace

// `options` should arrive with its defaults, since options that aren't given leave their fields
// alone. On a Bad result some fields may already have been written, because values are stored
// before needs and excludes are checked, so don't use them then.
CommandLineResult ParseCommandLine(int argc, char** argv, GameOptions& options) {
    auto cli = MakeParser(options);
    try {
        // CLI11 reports help and version requests by throwing, just as it does errors. Those
        // exception types derive from ParseError, so their handlers must stay above the ParseError
        // one, or --help would be logged as an error and return Bad.
        cli->parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fputs(cli->help().c_str(), stdout);
        return CommandLineResult::Done;
    } catch (const CLI::CallForAllHelp&) {
        std::fputs(cli->help().c_str(), stdout);
        return CommandLineResult::Done;
    } catch (const CLI::CallForVersion& version) {
        // For this exception what() carries the version text set in MakeParser, not an error
        // message.
        std::printf("%s\n", version.what());
        return CommandLineResult::Done;
    } catch (const CLI::ParseError& error) {
        engine::Log::Error(std::string(error.what()) + " (see --help)");
        return CommandLineResult::Bad;
    }
    // The stage count doubles as the sign that --autoplay was given: it defaults to 0, and the
    // option accepts nothing below 1.
    options.autoplayRun = options.autoplay.stages > 0;
    if (options.autoplayRun) {
        // These options are bound to the general fields, while RunAutoplay receives only an
        // AutoplayOptions. The copy has to follow the parse: with "--autoplay 3 --data-dir d", "d"
        // first lands in options.dataDir and reaches the run only through here.
        options.autoplay.dataDir = options.dataDir;
        options.autoplay.contentDir = options.contentDir;
        options.autoplay.screenshot = options.screenshot;
        options.autoplay.services = options.services;
    }
    return CommandLineResult::Run;
}

// Nothing is parsed; the GameOptions exists only because the parser must bind to one. The text is
// returned as a string of its own, so it outlives both the parser and that object.
std::string CommandLineHelp() {
    GameOptions unused;
    return MakeParser(unused)->help();
}
