#pragma once

#include <cstdint>
#include <string>

#include "services/ServicesConfig.h"

// An unattended run of the real game: `corvane --headless --autoplay N [--seed S]
// [--data-dir DIR] [--content DIR] [--screenshot FILE] [--soak] [--fail-every K] [--journal]
// [--die-at-write W]`.
// The main scene is loaded (the play field is added when it lacks one), a test player throws by
// injected taps until N stages are cleared, the popups and advertisements between stages are
// answered as a player would, and one line reports the result:
//
//   autoplay: cleared C stages, stage S, score P, coins K, frames F, frame ms median M max X, wall median W max Y
//
// Without --soak the run goes straight into play and stops at the first failed stage.
//
// With --soak the run plays like a person over a long session, everything through taps on the
// real buttons: it starts on the home screen, visits the knife collection (buys the cheapest
// locked knife when it can afford it, otherwise every other visit asks for it anyway and takes
// the free gift that follows, and picks a knife to play with), claims the daily reward, and
// plays. It fails about one stage start in K on purpose (default 5; 0 never) and answers the
// level-failed popup in turn with a revive (by video when offered, else by coins), the way
// home, a revive and a restart; a coin revive it cannot pay takes the free gift first. It
// doubles every other level bonus with a video and takes the plain bonus otherwise, now and
// then pauses with the back key (going on, or quitting home), closes interstitials as soon as
// they can be closed, and watches rewarded videos to the end but for every sixth, closed early.
// The local clock is injected: it starts at noon of the day after the last stored claim (today
// at the earliest) and moves a day (every fourth visit two) each time the player comes home, so
// the reward ladder climbs and resets. Two more lines tell what the player did and give the
// resident memory after the first 20 stages (half the run when shorter) and at the end:
//
//   autoplay: soak: F fails (revived ... by video and ... by coins, ... restarts, ... home), ...
//   autoplay: memory MB after warm-up A, at end B
//
// A soak exits with 1 also when anything logged an error.
//
// With --journal (with or without --soak), each frame that changed the stored progress prints a flushed line once the
// change is committed, "journal: ACTION coins=K knives=1,2 active=A day=D date=YYYYMMDD
// stage=S trunk=T boss=B best=H first=F" (ACTION: start, buy, claim, select, grant, stage,
// coins), the first after a "catalogue: ..." line with the prices and rewards, so a test can
// kill the game right after an action and compare the file with what was committed. With
// --die-at-write W the process kills itself (SIGKILL) just before its Wth write to a file, which
// stops it between any two writes of the settings store.
//
// The frame figures are the time of one engine step (physics, updates, routines, tweens, the
// services; nothing is drawn off-screen unless a picture is asked for, and the picture's frame
// is not counted): first the thread's CPU time, then the wall-clock time, which also holds
// what the machine gave to other work meanwhile. Without --data-dir the run uses a fresh
// store in memory; a --data-dir that does not exist yet is created, as the game does.
//
// The run loop is Autoplay.cpp, the soak player SoakPlayer,
// the journal Journal and the kill-before-write layer CrashPoint.
struct AutoplayOptions {
    int stages = 0;
    std::uint64_t seed = 1;
    std::string dataDir;
    std::string contentDir;
    std::string screenshot;
    bool soak = false;
    // With soak: about one stage start in this many fails on purpose; 0 never.
    int failEvery = 5;
    bool journal = false;
    // Die just before this write to a file (1 = the first); 0 never.
    long long dieAtWrite = 0;
    // The local services' options (--no-ads, --sign-in, ...), as in the game.
    services::ServicesOverrides services;
};

// The exit code: 0 when every stage asked for was cleared (and, in a soak, nothing logged an
// error), 1 otherwise. The options come from the game's command line (app/CommandLine.h).
int RunAutoplay(const AutoplayOptions& options);
