#include "app/Autoplay.h"

#include <SDL.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "economy/DailyRewardItemView.h"
#include "economy/DailyRewardPopup.h"
#include "economy/FreeGiftPopup.h"
#include "economy/InventoryManager.h"
#include "economy/InventoryPanel.h"
#include "economy/ItemGrantedPopup.h"
#include "economy/RewardItemView.h"
#include "economy/RewardManager.h"
#include "engine/platform/Application.h"
#include "engine/content/Assets.h"
#include "engine/audio/Audio.h"
#include "engine/core/Clock.h"
#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/core/Log.h"
#include "engine/physics/Physics2D.h"
#include "engine/core/Random.h"
#include "engine/render/Renderer.h"
#include "engine/core/SceneObject.h"
#include "engine/store/SettingsStore.h"
#include "engine/tween/Tween.h"
#include "engine/ui/UIButton.h"
#include "engine/ui/UICanvas.h"
#include "engine/ui/UIEvents.h"
#include "engine/ui/UIFadeGroup.h"
#include "engine/ui/UIGraphic.h"
#include "engine/ui/UIRect.h"
#include "engine/ui/UISystem.h"
#include "framework/Popup.h"
#include "framework/PopupManager.h"
#include "framework/ScreenManager.h"
#include "framework/SoundManager.h"
#include "gameplay/GameController.h"
#include "gameplay/GameManager.h"
#include "gameplay/KnifeBehavior.h"
#include "gameplay/LevelRecords.h"
#include "gameplay/TargetBehaviour.h"
#include "gameplay/TestPlayer.h"
#include "screens/HomeScreen.h"
#include "screens/KnifeItemView.h"
#include "screens/KnifeScreen.h"
#include "screens/LevelBonusPopup.h"
#include "screens/LevelFailedPopup.h"
#include "screens/MessagePopup.h"
#include "screens/QuitGamePopup.h"
#include "screens/SettingsPopup.h"
#include "services/LocalAdService.h"
#include "services/LocalServices.h"
#include "services/Services.h"
#include "services/ServicesConfig.h"

namespace {

using Corvane::GameManager;

// Each step advances the game by this amount however long it took to compute, so game time is not
// tied to real time: 5400 steps make the 90 seconds of kStallSeconds.
constexpr float kFrame = 1.0f / 60.0f;
// Game seconds without a cleared stage after which the run counts as stuck.
constexpr double kStallSeconds = 90;
// How long the level-bonus popup gets to move on by itself before the run starts the next stage.
constexpr double kBonusSeconds = 12;
// Stages played before the soak takes its first memory figure (half the run when shorter).
constexpr int kWarmUpStages = 20;
constexpr std::int64_t kSecondsPerDay = 86400;

// CPU time of this thread in milliseconds: what one frame costs, without the time the
// machine gave to other work meanwhile. Wall time where the thread clock is missing.
double ThreadMilliseconds() {
#ifdef CLOCK_THREAD_CPUTIME_ID
    // Seconds and nanoseconds are joined into one figure: 2 s and 500,000,000 ns give 2500 ms.
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) == 0)
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
#endif
    // Also reached when the thread clock exists but the call fails. The two clocks count from
    // different points, so only the difference between two readings means anything.
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Resident memory of this process in MB, from /proc/self/status; 0 where there is none.
double ResidentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    // For a line such as "VmRSS:   51200 kB" the number begins after the six characters of the
    // prefix; strtod skips the blanks and stops at the unit, and 51200 / 1024 gives 50 MB.
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
}

// Frame times counted to the microsecond in a table of fixed size: a run of any length keeps
// no list that grows with it. The median is the one a sorted list would give, to the microsecond.
class FrameTimes {
public:
    void Add(double ms) {
        ++count;
        max = std::max(max, ms);
        // One bin is one microsecond wide: 16.6667 ms lands in bin 16666. A negative time counts
        // as 0, and the last bin takes 99.999 ms and everything longer, so no frame drops out of
        // the count.
        const auto bin = static_cast<std::size_t>(std::max(0.0, ms) * 1000.0);
        ++bins[std::min(bin, bins.size() - 1)];
    }
    // Walks up the bins until more than half of the frames lie behind. With 4 or 5 frames count /
    // 2 is 2, so the third smallest is the answer. The last bin has no upper limit, so a median
    // that falls there is reported as the largest time seen.
    double Median() const {
        if (count == 0)
            return 0;
        long long seen = 0;
        for (std::size_t i = 0; i < bins.size(); ++i) {
            seen += bins[i];
            if (seen > count / 2)
                return i + 1 < bins.size() ? static_cast<double>(i) / 1000.0 : max;
        }
        return max;
    }
    double Max() const { return max; }

private:
    // Four bytes for each of 100,000 bins, about 400 kB, allocated once.
    std::vector<std::uint32_t> bins = std::vector<std::uint32_t>(100000);  // up to 100 ms
    long long count = 0;
    double max = 0;
};

// Passes warnings and errors to the error output as they come and forgets every line, so a
// long run keeps nothing that grows; counts the errors logged since it was made.
class LogDrain {
public:
    // Info lines are dropped unprinted. The Clear at the end is what keeps the next call from
    // printing the same lines again.
    void Flush() {
        for (const engine::LogLine& line : capture.Lines()) {
            if (line.level == engine::LogLevel::Info)
                continue;
            std::fprintf(stderr, "%s%s\n",
                         line.level == engine::LogLevel::Error ? "error: " : "warning: ", line.text.c_str());
        }
        capture.Clear();
    }
    // Taken from the log's own running count, because Flush has already thrown the captured lines
    // away.
    int Errors() const { return engine::Log::Count(engine::LogLevel::Error) - errorsBefore; }

private:
    engine::LogCapture capture;
    int errorsBefore = engine::Log::Count(engine::LogLevel::Error);
};

// Accepts a text that is a decimal number from 0 to max as a whole, and leaves out untouched when
// it refuses. "12x" fails because the end pointer must stand on the terminator, although strtoll
// would read 12 from it. A number too large for long long is clamped to the largest one, which a
// smaller max then turns away.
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

// SDL's base path ends in a separator, so the folder name is appended directly. SDL allocated the
// text, hence SDL_free. Without a base path the folder is taken relative to the working directory.
std::string DefaultContentDir() {
    std::string dir = "content";
    if (char* base = SDL_GetBasePath()) {
        dir = std::string(base) + "content";
        SDL_free(base);
    }
    return dir;
}

// Screen point of a widget's centre.
std::optional<engine::Vec2> CentreOnScreen(const engine::Component& widget) {
    // Corners 0 and 2 lie diagonally opposite each other, so their mean is the centre. A widget
    // without a UIRect has no such point, and Usable then refuses it.
    const auto* rect = dynamic_cast<const engine::UIRect*>(widget.GetTransform());
    if (!rect)
        return std::nullopt;
    const auto corners = rect->WorldCorners();
    const engine::Vec2 centre = (corners[0] + corners[2]) * 0.5f;
    return engine::UIRect::WorldToScreenPoint(engine::UICanvas::CameraOf(rect), {centre.x, centre.y, 0});
}

// True when a finger on the button's centre would press it: shown, usable, fully faded in and
// not covered by another widget.
bool Usable(const engine::Button* button) {
    if (!button || !button->GetSceneObject()->ActiveInHierarchy() || !button->IsInteractable())
        return false;
    // The state covers the groups around the button as well, so a popup that is still fading in
    // makes its buttons unusable until the fade is practically over.
    const engine::FadeGroup::State state = engine::FadeGroup::Of(*button->GetTransform());
    if (state.alpha < 0.99f || !state.blocksInput)
        return false;
    const std::optional<engine::Vec2> at = CentreOnScreen(*button);
    if (!at)
        return false;
    // The graphic hit at the centre must be the button's own or lie inside it, as a label does. A
    // popup lying over the button is hit in its place, and the button then counts as covered.
    const engine::Graphic* hit = engine::UIEvents::Raycast(*at);
    return hit && (hit->GetSceneObject() == button->GetSceneObject() ||
                   hit->GetTransform()->IsChildOf(button->GetTransform()));
}

// The first object with a T in the loaded scenes, shown or not.
template <class T>
T* FindAny(const engine::Engine& engine) {
    // Looking through the objects directly also finds popups that are hidden at the time. Objects
    // about to be destroyed are passed over. The result stays the property of its scene object;
    // callers that keep it put it into a Ref.
    for (engine::Scene* scene : engine.LoadedScenes())
        for (const auto& object : scene->Objects())
            if (!object->IsDestroying())
                if (T* t = object->GetComponent<T>())
                    return t;
    return nullptr;
}

// Null when the installed service is of another kind; both callers test for that.
services::LocalAdService* LocalAds() {
    return dynamic_cast<services::LocalAdService*>(&services::Services::Ads());
}

// ---- a crash at a chosen write --------------------------------------------------------------

// A file system layer over SQLite's own that kills the process (SIGKILL, as a crash would)
// just before its Nth write to any file, so a test can stop the game between any two writes
// of the store and check what the file holds afterwards.
namespace crashpoint {

sqlite3_vfs* real = nullptr;
sqlite3_vfs layer;
// Atomic: the settings store's checkpoints write from a thread of their own.
std::atomic<long long> writesLeft{0};

// SQLite allocates szOsFile bytes for an open file and passes them to xOpen. This header takes the
// front, where SQLite looks for the method table, and the real layer's structure follows directly
// behind it. Install enlarges szOsFile to fit both.
struct File {
    sqlite3_file base;
    // The real file's own structure follows.
};

// Steps over one File to the structure behind it. The wrappers must pass this pointer on: the real
// layer would misread the outer one as its own structure.
sqlite3_file* Real(sqlite3_file* file) {
    return reinterpret_cast<sqlite3_file*>(reinterpret_cast<File*>(file) + 1);
}

// Only the inner file needs closing; the memory of both structures belongs to SQLite.
int Close(sqlite3_file* f) {
    return Real(f)->pMethods->xClose(Real(f));
}
int Read(sqlite3_file* f, void* data, int size, sqlite3_int64 offset) {
    return Real(f)->pMethods->xRead(Real(f), data, size, offset);
}
// With a count of 3 the first two writes go through and leave 2 and then 1; the third brings it to
// 0 and ends the process before any of its bytes are written. SIGKILL cannot be caught, so no
// destructor, rollback or output flush runs. Truncate and Sync do not count as writes.
int Write(sqlite3_file* f, const void* data, int size, sqlite3_int64 offset) {
    if (writesLeft > 0 && --writesLeft == 0)
        std::raise(SIGKILL);
    return Real(f)->pMethods->xWrite(Real(f), data, size, offset);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
    return Real(f)->pMethods->xTruncate(Real(f), size);
}
int Sync(sqlite3_file* f, int flags) {
    return Real(f)->pMethods->xSync(Real(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) {
    return Real(f)->pMethods->xFileSize(Real(f), size);
}
int Lock(sqlite3_file* f, int level) {
    return Real(f)->pMethods->xLock(Real(f), level);
}
int Unlock(sqlite3_file* f, int level) {
    return Real(f)->pMethods->xUnlock(Real(f), level);
}
int CheckReservedLock(sqlite3_file* f, int* out) {
    return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
}
int FileControl(sqlite3_file* f, int op, void* arg) {
    return Real(f)->pMethods->xFileControl(Real(f), op, arg);
}
int SectorSize(sqlite3_file* f) {
    return Real(f)->pMethods->xSectorSize(Real(f));
}
int DeviceCharacteristics(sqlite3_file* f) {
    return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
}
// The table below announces version 3 whatever the real file supports, so SQLite may call this on
// a file of version 1, whose table has no such entry. Reading it would run past that table, so the
// wrapper answers with an error. The same test guards the other newer calls.
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    const sqlite3_io_methods* m = Real(f)->pMethods;
    return m->iVersion >= 2 ? m->xShmMap(Real(f), region, size, extend, out) : SQLITE_IOERR;
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
    const sqlite3_io_methods* m = Real(f)->pMethods;
    return m->iVersion >= 2 ? m->xShmLock(Real(f), offset, n, flags) : SQLITE_IOERR;
}
void ShmBarrier(sqlite3_file* f) {
    if (Real(f)->pMethods->iVersion >= 2)
        Real(f)->pMethods->xShmBarrier(Real(f));
}
// An older file could not map anything through ShmMap, so there is nothing to undo and the call
// succeeds.
int ShmUnmap(sqlite3_file* f, int deleteFlag) {
    const sqlite3_io_methods* m = Real(f)->pMethods;
    return m->iVersion >= 2 ? m->xShmUnmap(Real(f), deleteFlag) : SQLITE_OK;
}
// A null page together with SQLITE_OK tells SQLite that no mapped page is to be had, and it reads
// through xRead instead. An error code here would make the read itself fail.
int Fetch(sqlite3_file* f, sqlite3_int64 offset, int size, void** out) {
    const sqlite3_io_methods* m = Real(f)->pMethods;
    if (m->iVersion >= 3)
        return m->xFetch(Real(f), offset, size, out);
    *out = nullptr;
    return SQLITE_OK;
}
int Unfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
    const sqlite3_io_methods* m = Real(f)->pMethods;
    return m->iVersion >= 3 ? m->xUnfetch(Real(f), offset, page) : SQLITE_OK;
}

// The entries are matched by position, so their order must stay that of sqlite3_io_methods. The
// Shm calls belong to version 2, Fetch and Unfetch to version 3.
const sqlite3_io_methods methods = {3,
                                    Close,
                                    Read,
                                    Write,
                                    Truncate,
                                    Sync,
                                    FileSize,
                                    Lock,
                                    Unlock,
                                    CheckReservedLock,
                                    FileControl,
                                    SectorSize,
                                    DeviceCharacteristics,
                                    ShmMap,
                                    ShmLock,
                                    ShmBarrier,
                                    ShmUnmap,
                                    Fetch,
                                    Unfetch};

int Open(sqlite3_vfs* /*vfs*/, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    sqlite3_file* inner = Real(file);
    // Cleared first, because the real open may fail without touching it. SQLite calls xClose
    // whenever pMethods is set, even after a failed open, so the outer table is set exactly when
    // the inner one is.
    inner->pMethods = nullptr;
    const int rc = real->xOpen(real, name, inner, flags, outFlags);
    file->pMethods = inner->pMethods ? &methods : nullptr;
    return rc;
}

// From now on, the process dies just before its `nth` write.
void Install(long long nth) {
    real = sqlite3_vfs_find(nullptr);
    // A count of 0 or less leaves SQLite's own layer in charge.
    if (!real || nth <= 0)
        return;
    // The copy keeps the real layer's entries for deleting files, checking for them, telling the
    // time and the rest, along with the private data they use. Replacing xOpen is enough, since
    // writes go through the files it opens.
    layer = *real;
    layer.pNext = nullptr;
    layer.zName = "crashpoint";
    layer.szOsFile = static_cast<int>(sizeof(File)) + real->szOsFile;
    layer.xOpen = Open;
    writesLeft = nth;
    // The 1 makes this the default layer, so it serves databases opened from now on without being
    // named. One that is already open keeps its old layer, so the store must be opened after this
    // call.
    sqlite3_vfs_register(&layer, 1);
}

}  // namespace crashpoint

// ---- the stored progress, for the journal ----------------------------------------------------

// What the journal reports of the store: every value a player action changes.
struct StoredProgress {
    int coins = 0;
    std::vector<int> knives;  // unlocked ids of the catalogue, in catalogue order
    int active = 0;
    int day = 0;
    std::string date;
    int stage = 0, trunk = 0, boss = 0, best = 0, first = 0;

    // Journal detects a change through this comparison. A new field takes part by itself, but it
    // also needs a test in ActionSince, or a change in it would be reported as "coins".
    bool operator==(const StoredProgress&) const = default;

    static StoredProgress Read(const engine::SettingsStore& store,
                               const std::vector<Corvane::Knife>& catalogue) {
        // Reads the store and not the managers, so the figures are the stored ones. Keys never
        // written give the defaults of a new player, such as day, stage and active knife 1. A
        // knife counts as unlocked when its key exists, whatever value it holds.
        StoredProgress p;
        p.coins = store.GetInt(Corvane::InventoryManager::kCoinKey, Corvane::InventoryManager::kDefaultCoins);
        for (const Corvane::Knife& knife : catalogue)
            if (store.HasKey(Corvane::InventoryManager::KnifeKey(knife.Id())))
                p.knives.push_back(knife.Id());
        p.active = store.GetInt(GameManager::kActiveKnifeKey, 1);
        p.day = store.GetInt(Corvane::RewardManager::kActiveDayKey, 1);
        p.date = store.GetString(Corvane::RewardManager::kLastRewardKey, "");
        p.stage = store.GetInt(GameManager::kActiveLevelKey, 1);
        p.trunk = store.GetInt(GameManager::kTrunkLevelKey, 0);
        p.boss = store.GetInt(GameManager::kBossLevelKey, 0);
        p.best = store.GetInt(GameManager::kHighScoreKey, 0);
        p.first = store.GetInt(GameManager::kFirstTimeKey, 0);
        return p;
    }

    // What changed from `before`, by the action that changes it.
    const char* ActionSince(const StoredProgress& before) const {
        // One action can change several values, so the telling ones are tested first. A purchase
        // that adds a knife and lowers the coins from 120 to 70 is a "buy"; "coins" is left for a
        // change in the coins alone. Journal calls this only when something differs.
        if (knives != before.knives)
            return "buy";
        if (day != before.day || date != before.date)
            return "claim";
        if (first != before.first)
            return "grant";
        if (active != before.active)
            return "select";
        if (stage != before.stage || trunk != before.trunk || boss != before.boss || best != before.best)
            return "stage";
        return "coins";
    }

    void Print(const char* action) const {
        std::string list;
        for (int id : knives)
            list += (list.empty() ? "" : ",") + std::to_string(id);
        std::printf(
            "journal: %s coins=%d knives=%s active=%d day=%d date=%s stage=%d trunk=%d boss=%d best=%d "
            "first=%d\n",
            action, coins, list.c_str(), active, day, date.empty() ? "-" : date.c_str(), stage, trunk, boss,
            best, first);
        // Flushed at each line because a SIGKILL from the crash layer takes buffered text with it,
        // and the journal has to show the last state reached before that.
        std::fflush(stdout);
    }
};

// ---- the soak player ----------------------------------------------------------------------------

// Plays a long session like a person, through taps on the real buttons (see Autoplay.h). It
// looks at the screen after every frame and does one thing at a time: a press, once the button
// has stood still for a few frames, is released two frames later, and the next decision waits
// a few frames more for the game to answer.
class SoakPlayer {
public:
    // Must be made after the main scene is loaded, since FindAny looks at loaded scenes only. The
    // options are kept by reference and must outlive the player. Its random choices come from the
    // seed.
    SoakPlayer(engine::Engine& engine, GameManager& manager, Corvane::TestPlayer& player,
               const AutoplayOptions& options)
        : engine(engine), manager(&manager), player(&player), options(options), rng(options.seed) {
        // The popups and screens of the main scene, found once: they live as long as it does.
        failedPopup = FindAny<Corvane::LevelFailedPopup>(engine);
        bonusPopup = FindAny<Corvane::LevelBonusPopup>(engine);
        dailyPopup = FindAny<Corvane::DailyRewardPopup>(engine);
        quitPopup = FindAny<Corvane::QuitGamePopup>(engine);
        homeScreen = FindAny<Corvane::HomeScreen>(engine);
        knifeScreen = FindAny<Corvane::KnifeScreen>(engine);
    }

    // Before the frame: a finger down two frames ago comes up.
    void BeforeStep();
    // After the frame: journal, then one decision.
    void AfterStep();

    // What the player did, for the summary line.
    struct Tally {
        // The button figures count presses, not their effects: a video revive is counted even if
        // the video is then closed early. A coin revive is counted only when the coins sufficed at
        // the press.
        int failures = 0, videoRevives = 0, coinRevives = 0, restarts = 0, homes = 0, pauses = 0, quits = 0;
        int bonuses = 0, doubles = 0, purchases = 0, selections = 0, claims = 0, gifts = 0, visits = 0;
        int videosClosed = 0;
    };
    const Tally& Done() const { return tally; }

    // Game time of the last press, journaled change or cleared stage.
    double LastProgress() const { return lastProgress; }
    // Puts off the stall check in Soak. Visits home and revives clear no stage, yet their presses
    // show that the run is alive.
    void NoteProgress() { lastProgress = engine.Time().time; }
    void StartJournal();

private:
    enum class FailPlan { Revive, Home, Restart };

    bool Press(engine::Button* button);
    bool Pressing() const { return releaseIn >= 0 || cooldown > 0; }
    void Journal();
    bool HandleAdvertisement();
    void HandlePopup(Pellmoor::Popup& top);
    void OnLevelFailed(Corvane::LevelFailedPopup& popup);
    void OnLevelBonus(Corvane::LevelBonusPopup& popup);
    void OnDailyReward(Corvane::DailyRewardPopup& popup);
    void OnHome();
    void OnKnifeScreen();
    void OnGame();
    bool PressCell(Corvane::KnifeScreen& screen, int knifeId);
    Pellmoor::Popup* TopPopup() const;
    template <class T>
    bool NewShowing(T* popup, bool& wasShowing);

    engine::Engine& engine;
    engine::Ref<GameManager> manager;
    engine::Ref<Corvane::TestPlayer> player;
    const AutoplayOptions& options;
    std::mt19937_64 rng;
    engine::Ref<Corvane::LevelFailedPopup> failedPopup;
    engine::Ref<Corvane::LevelBonusPopup> bonusPopup;
    engine::Ref<Corvane::DailyRewardPopup> dailyPopup;
    engine::Ref<Corvane::QuitGamePopup> quitPopup;
    engine::Ref<Corvane::HomeScreen> homeScreen;
    engine::Ref<Corvane::KnifeScreen> knifeScreen;
    double now = 0;
    double lastProgress = 0;

    // The press in flight and the button being watched until it stands still.
    std::optional<engine::Vec2> release;
    // -1 while no finger is down, 1 right after a press and 0 one frame later.
    int releaseIn = -1;
    int cooldown = 0;
    // Only compared by address and never read through, so it may point at a button that no longer
    // exists.
    const engine::Button* settling = nullptr;
    engine::Vec2 settleAt{};
    int settledFrames = 0;

    Tally tally;
    // What the last journal line reported.
    std::optional<StoredProgress> journaled;

    // Advertisements: every so many rewarded videos one is closed early.
    bool closeThisVideo = false;
    int videos = 0;
    // Keeps a video that stays up for many frames from being counted on each of them.
    bool videoSeen = false;

    // The level-failed popup.
    bool failedShowing = false;
    int failures = 0;
    FailPlan failPlan = FailPlan::Revive;
    int coinAttempts = 0;
    // The level-bonus popup.
    bool bonusShowing = false;
    int bonuses = 0;
    bool bonusDouble = false;
    bool bonusPressed = false;
    double bonusOpenedAt = 0;
    bool bonusNudged = false;
    // The daily reward popup.
    bool dailyShowing = false;
    bool dailyClaimed = false;
    double dailyAt = 0;
    // The quit popup.
    bool quitShowing = false;
    bool quitThisTime = false;
    int pauses = 0;

    // The home screen and the knife collection, per visit.
    bool atHome = false;
    int homeVisits = 0;
    bool knivesVisited = false;
    bool dailyVisited = false;
    int bought = 0;
    bool giftAsked = false;
    bool selectionChosen = false;
    // The id of the knife to make active during this visit; 0 for none.
    int wantKnife = 0;
    // Negative until the clock is started: OnHome resets it with the press that opens the
    // collection, and the first frame spent there sets it.
    double knifeScreenSince = -1;

    // Play: the stage's plan.
    engine::Ref<Corvane::TargetBehaviour> planTarget;
    int stageStarts = 0;
    bool failThisStage = false;
    // The number of stuck knives at which the planned failure falls due; pauseAfter is the same
    // for the pause.
    int failAfter = 0;
    bool pauseThisStage = false;
    int pauseAfter = 0;
    double idleSince = -1;
};

// Prints the fixed prices and rewards against which the journal's figures can be checked, then the
// first state. Journal compares with that state and does nothing without it, as is the case when
// no journal was asked for.
void SoakPlayer::StartJournal() {
    if (!options.journal || !manager)
        return;
    const GameManager& gm = *manager;
    std::string knives;
    for (const Corvane::Knife& knife : gm.GetAllKnives())
        knives += (knives.empty() ? "" : ",") + std::to_string(knife.Id()) + ":" +
                  std::to_string(knife.CoinPrice());
    std::string ladder;
    if (auto* daily = dailyPopup.Get())
        for (const auto& card : daily->dailyRewardItemViews) {
            if (!card)
                continue;
            // Only currency enters the ladder: a card whose DaysTo is 3, with rewards of 50 and 20
            // coins, prints as 3:70, and one without currency as 3:0.
            int coins = 0;
            for (const auto& item : card->rewards)
                if (item && item->reward.type == Corvane::Reward::Type::Currency)
                    coins += item->reward.amount;
            ladder +=
                (ladder.empty() ? "" : ",") + std::to_string(card->DaysTo()) + ":" + std::to_string(coins);
        }
    const auto* panel = FindAny<Corvane::InventoryPanel>(engine);
    std::printf("catalogue: knives=%s ladder=%s revive=%d starting=%d bonus=%d-%d\n", knives.c_str(),
                ladder.c_str(), gm.ReviveCost(), panel ? panel->startingCoin : 0, gm.MinCoinBonus(),
                gm.MaxCoinBonus());
    journaled = StoredProgress::Read(engine.Settings(), gm.GetAllKnives());
    journaled->Print("start");
}

void SoakPlayer::Journal() {
    if (!options.journal || !manager || !journaled)
        return;
    // Every write is committed before it returns, so what the store holds now is on disk.
    StoredProgress current = StoredProgress::Read(engine.Settings(), manager->GetAllKnives());
    if (current == *journaled)
        return;
    // The comparison is with the last printed line. Changes that fall between two looks share one
    // line and one action name.
    current.Print(current.ActionSince(*journaled));
    journaled = std::move(current);
    NoteProgress();
}

void SoakPlayer::BeforeStep() {
    if (releaseIn < 0)
        return;
    // If a press is made after frame 10, this lowers the count from 1 to 0 before frame 11 and the
    // finger stays down. Before frame 12 it goes from 0 to -1 and the finger comes up, at the
    // point where it went down even if the button has moved.
    if (releaseIn-- > 0)
        return;
    if (release)
        engine::Input::InjectPointerUp(*release);
    release.reset();
}

// Returns true just for the call that puts the finger down. Callers advance their plan on true and
// call again on the next frame on false, whether the button is still settling, covered or missing.
bool SoakPlayer::Press(engine::Button* button) {
    if (Pressing() || !Usable(button))
        return false;
    const engine::Vec2 at = *CentreOnScreen(*button);
    // A popup zooming in or a screen sliding moves its buttons: pressed once still.
    if (button != settling || std::abs(at.x - settleAt.x) > 0.5f || std::abs(at.y - settleAt.y) > 0.5f) {
        // Watches one button at a time, and another one starts the wait anew. The distance is
        // taken from where the watching began, so a slow slide adds up to half a pixel and
        // restarts it too.
        settling = button;
        settleAt = at;
        settledFrames = 0;
        return false;
    }
    // The first sight sets the count to 0 and each further call raises it by one, so the press
    // comes on the fourth call in a row that finds the button in place.
    if (++settledFrames < 3)
        return false;
    engine::Input::InjectPointerDown(at);
    release = at;
    releaseIn = 1;
    // Eight frames without a decision, counted down in AfterStep; the release falls within the
    // first two.
    cooldown = 8;
    settling = nullptr;
    NoteProgress();
    return true;
}

// True tells AfterStep to make no decision on this frame. That also holds with no card on screen
// while the services block input, since a press would not reach the game.
bool SoakPlayer::HandleAdvertisement() {
    services::LocalAdService* ads = LocalAds();
    const std::optional<services::AdCardState> card = ads ? ads->Card() : std::nullopt;
    if (!card) {
        videoSeen = false;
        return services::Services::BlocksInput();
    }
    if (card->card == services::AdCard::Rewarded) {
        if (!videoSeen) {
            videoSeen = true;
            // Worked out once per video: the 6th, 12th and 18th are closed as soon as the card
            // allows it, and the ones between run to their end.
            closeThisVideo = ++videos % 6 == 0;
        }
        // Watched to the end, except now and then.
        if (closeThisVideo && card->canClose && ads->Close())
            ++tally.videosClosed;
        return true;
    }
    if (card->canClose)
        ads->Close();
    return true;
}

Pellmoor::Popup* SoakPlayer::TopPopup() const {
    auto* popups = Pellmoor::PopupManager::Instance();
    if (!popups)
        return nullptr;
    // The last entry is taken as the topmost popup. Entries that are gone or not showing are
    // skipped, so the one beneath gets the press.
    const auto& open = popups->ActivePopups();
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        if (*it && (*it)->IsShowing())
            return it->Get();
    return nullptr;
}

template <class T>
bool SoakPlayer::NewShowing(T* popup, bool& wasShowing) {
    // Turns a state into an event. A popup that shows on frames 5 to 9 and again from frame 20
    // gives true on 5 and on 20. A missing popup counts as hidden.
    const bool showing = popup && popup->IsShowing();
    const bool fresh = showing && !wasShowing;
    wasShowing = showing;
    return fresh;
}

void SoakPlayer::AfterStep() {
    // Set first, because the handlers below measure their waits against it.
    now = engine.Time().time;
    Journal();
    if (!manager || !player)
        return;
    // Popups are watched for new showings every frame, also under others.
    if (NewShowing(failedPopup.Get(), failedShowing)) {
        // Failures take turns through four plans: the first revives, the second goes home, the
        // third revives, the fourth restarts and the fifth revives again.
        const FailPlan order[] = {FailPlan::Revive, FailPlan::Home, FailPlan::Revive, FailPlan::Restart};
        failPlan = order[failures++ % 4];
        ++tally.failures;
        coinAttempts = 0;
        // The planned failure has happened. If these two stayed set, a revived stage would be
        // failed on purpose again at once.
        failThisStage = false;
        player->failOnPurpose = false;
    }
    if (NewShowing(bonusPopup.Get(), bonusShowing)) {
        // The first bonus is doubled, the second taken plain, and so on by turns.
        bonusDouble = bonuses++ % 2 == 0;
        ++tally.bonuses;
        bonusPressed = false;
        bonusNudged = false;
        bonusOpenedAt = now;
    }
    if (NewShowing(dailyPopup.Get(), dailyShowing)) {
        dailyClaimed = false;
        dailyAt = now;
    }
    // The first quit popup is cancelled and the second one quits, again by turns.
    if (NewShowing(quitPopup.Get(), quitShowing))
        quitThisTime = pauses++ % 2 == 1;

    // An advertisement comes before everything else, and the cooldown stands still while it lasts.
    // A press in flight is waited for next, and only then is a new decision made.
    if (HandleAdvertisement())
        return;
    if (cooldown > 0) {
        --cooldown;
        return;
    }
    if (releaseIn >= 0)
        return;
    // The screen below is looked at only when no popup is showing, since an open popup is what the
    // player has to answer first.
    if (Pellmoor::Popup* top = TopPopup())
        HandlePopup(*top);
    else if (auto* screens = Pellmoor::ScreenManager::Instance()) {
        const std::string& id = screens->CurrentScreenId();
        if (id == "main")
            OnHome();
        else if (id == "knife_screen")
            OnKnifeScreen();
        else if (id == "game")
            OnGame();
    }
    // A fallback may have called a handler directly.
    Journal();
}

// Presses at most one button of the top popup. A popup of a type not tested for here is left
// alone; if nothing else moves while it stays open, the stall check ends the run.
void SoakPlayer::HandlePopup(Pellmoor::Popup& top) {
    if (auto* p = dynamic_cast<Corvane::LevelFailedPopup*>(&top))
        return OnLevelFailed(*p);
    if (auto* p = dynamic_cast<Corvane::LevelBonusPopup*>(&top))
        return OnLevelBonus(*p);
    if (auto* p = dynamic_cast<Corvane::DailyRewardPopup*>(&top))
        return OnDailyReward(*p);
    if (auto* p = dynamic_cast<Corvane::MessagePopup*>(&top)) {
        Press(p->btnOK.Get());
        return;
    }
    if (auto* p = dynamic_cast<Corvane::FreeGiftPopup*>(&top)) {
        Press(p->btnClaim.Get());
        return;
    }
    if (auto* p = dynamic_cast<Corvane::RewardGrantedPopup*>(&top)) {
        if (Press(p->btnClaim.Get()))
            ++tally.gifts;
        return;
    }
    if (auto* p = dynamic_cast<Corvane::QuitGamePopup*>(&top)) {
        if (Press(quitThisTime ? p->btnQuit.Get() : p->btnCancel.Get()))
            tally.quits += quitThisTime ? 1 : 0;
        return;
    }
    if (auto* p = dynamic_cast<Corvane::SettingsPopup*>(&top)) {
        Press(p->btnClose.Get());
        return;
    }
}

void SoakPlayer::OnLevelFailed(Corvane::LevelFailedPopup& popup) {
    if (failPlan == FailPlan::Revive) {
        // Whichever revive is offered; a coin revive that could not be paid twice (no video for
        // the free gift either) gives way to a restart.
        if (Press(popup.btnReviveByAds.Get())) {
            ++tally.videoRevives;
            return;
        }
        // Until two coin presses are used up, the method returns from this branch even when the
        // button is not ready. Otherwise a popup still fading in would be answered with a restart.
        if (coinAttempts < 2) {
            // Read before the press, which may spend the coins. A press without enough coins uses
            // up an attempt but does not count as a revive.
            const auto* inventory = Corvane::InventoryManager::Instance();
            const bool affordable = inventory && manager && inventory->Coin() >= manager->ReviveCost();
            if (Press(popup.btnReviveByCoin.Get())) {
                ++coinAttempts;
                tally.coinRevives += affordable ? 1 : 0;
            }
            return;
        }
        failPlan = FailPlan::Restart;
    }
    if (Press(failPlan == FailPlan::Home ? popup.btnHome.Get() : popup.btnRestart.Get()))
        ++(failPlan == FailPlan::Home ? tally.homes : tally.restarts);
}

void SoakPlayer::OnLevelBonus(Corvane::LevelBonusPopup& popup) {
    // Hands Press one button per frame: the double while bonusDouble holds, then the plain one. A
    // popup still open after its double was pressed therefore gets the plain press as well.
    if (!bonusPressed) {
        // The double once; when no video came of it, the plain bonus.
        if (bonusDouble && Press(popup.btnDouble.Get())) {
            bonusDouble = false;
            ++tally.doubles;
            return;
        }
        if (!bonusDouble && Press(popup.btnContinue.Get()))
            bonusPressed = true;
        // After six seconds without a tap on the double the plain bonus is tried, for example when
        // no double is offered.
        if (bonusDouble && now - bonusOpenedAt > 6)
            bonusDouble = false;
    }
    // A popup whose buttons never took the tap is pressed for, then left behind.
    if (!bonusPressed && !bonusNudged && now - bonusOpenedAt > kBonusSeconds + 8) {
        engine::Log::Warning("autoplay: the level-bonus popup took no tap; continued for it");
        bonusNudged = true;
        popup.OnContinueButtonClicked();
    }
    // Comes 32 seconds after the popup opened, or 12 after the handler was called directly.
    // Restarting the clock keeps the next stage from being started again on every following frame.
    if (now - bonusOpenedAt > kBonusSeconds + 20 && manager) {
        engine::Log::Warning(
            "autoplay: the level-bonus popup did not start the next stage; started directly");
        bonusOpenedAt = now;
        manager->NextLevel(false);
    }
}

void SoakPlayer::OnDailyReward(Corvane::DailyRewardPopup& popup) {
    if (!dailyClaimed && Press(popup.btnCollect.Get())) {
        dailyClaimed = true;
        ++tally.claims;
        // Restarts the wait for closing: opened at second 10 and claimed at 11, the popup is
        // closed from 13.5 on. With nothing to collect the button is not usable, and the wait runs
        // from the opening.
        dailyAt = now;
        return;
    }
    // Closed once the entrance (or the coins of a claim) had time to land.
    if (now - dailyAt > 2.5)
        Press(popup.btnClose.Get());
}

void SoakPlayer::OnHome() {
    Corvane::HomeScreen* home = homeScreen.Get();
    if (!home)
        return;
    // A visit lasts until the play button is pressed. Coming back from the knife collection or
    // from a popup is part of the same visit, so it neither moves the clock nor resets the plan.
    if (!atHome) {
        atHome = true;
        // Counted before the clock is moved: the first visit leaves the date alone, the second and
        // third add a day each, and the fourth adds two.
        ++homeVisits;
        ++tally.visits;
        knivesVisited = dailyVisited = false;
        bought = 0;
        giftAsked = selectionChosen = false;
        wantKnife = 0;
        // A day has passed since the last visit (now and then two, which resets the ladder).
        if (homeVisits > 1)
            engine::Clock::Advance((homeVisits % 4 == 0 ? 2 : 1) * kSecondsPerDay);
    }
    // The stops come in a fixed order: the knife collection, the daily reward, then play. Each is
    // marked done when its button takes the press, and the early return keeps Press watching a
    // single button.
    if (!knivesVisited) {
        if (Press(home->btnKnives.Get())) {
            knivesVisited = true;
            knifeScreenSince = -1;
        }
        return;
    }
    if (!dailyVisited) {
        if (Press(home->btnDailyReward.Get()))
            dailyVisited = true;
        return;
    }
    if (Press(home->btnPlay.Get()))
        atHome = false;
}

// False means either that the button is still settling or that no cell has this id, so the caller
// tries again on the next frame.
bool SoakPlayer::PressCell(Corvane::KnifeScreen& screen, int knifeId) {
    for (const auto& cell : screen.KnifeItems())
        if (cell && cell->KnifeId() == knifeId)
            return Press(cell->GetComponent<engine::Button>());
    return false;
}

// Each call does the first thing still open, buying, then choosing, then going back, and returns.
// What was done is read back from the inventory, the manager and the per-visit members on the next
// call.
void SoakPlayer::OnKnifeScreen() {
    Corvane::KnifeScreen* screen = knifeScreen.Get();
    auto* inventory = Corvane::InventoryManager::Instance();
    if (!screen || !inventory || !manager)
        return;
    if (knifeScreenSince < 0)
        knifeScreenSince = now;
    const auto selected = [&] { return screen->SelectedKnife() ? screen->SelectedKnife()->Id() : 0; };
    // After a minute of game time buying and choosing are skipped and only the back button is
    // pressed, so a cell that never becomes usable cannot hold the run here.
    const bool overstayed = now - knifeScreenSince > 60;
    if (overstayed)
        engine::Log::Warning("autoplay: a minute on the knife collection; going back");

    // The cheapest locked knife: bought when affordable; otherwise, every other visit, asked
    // for anyway, which leads to the free gift.
    const Corvane::Knife* cheapest = nullptr;
    // The comparison is strict, so of two knives at the same price the one earlier in the
    // catalogue is taken.
    for (const Corvane::Knife& knife : manager->GetAllKnives())
        if (!inventory->HasKnife(knife.Id()) && (!cheapest || knife.CoinPrice() < cheapest->CoinPrice()))
            cheapest = &knife;
    if (!overstayed && cheapest && bought < 2) {
        // With 120 coins and locked knives at 50 and 100 the first is bought. If 70 coins are
        // left, the second is out of reach, and on an even visit its unlock button is pressed once
        // all the same. At most two knives are bought per visit.
        const bool affordable = inventory->Coin() >= cheapest->CoinPrice();
        if (affordable || (!giftAsked && homeVisits % 2 == 0)) {
            const int id = cheapest->Id();
            // The unlock button serves the selected knife, so the cell is pressed first and the
            // button on a later call.
            if (selected() != id) {
                PressCell(*screen, id);
                return;
            }
            if (Press(screen->btnUnlockKnife.Get())) {
                if (affordable) {
                    ++bought;
                    ++tally.purchases;
                    wantKnife = id;
                } else {
                    giftAsked = true;
                }
            }
            return;
        }
    }
    if (!selectionChosen) {
        // Settled once per visit, even when the draw picks nothing. Drawn anew on each frame, it
        // would soon pick a knife on every visit.
        selectionChosen = true;
        // Without a new knife, now and then another owned one.
        if (wantKnife == 0 && rng() % 2 == 0) {
            std::vector<int> owned;
            for (const Corvane::Knife& knife : manager->GetAllKnives())
                if (inventory->HasKnife(knife.Id()))
                    owned.push_back(knife.Id());
            if (!owned.empty())
                wantKnife = owned[rng() % owned.size()];
        }
    }
    // Repeats until the manager itself reports the wanted knife as active: first its cell is
    // pressed, then the use button. A knife bought on this visit is the one wanted.
    if (!overstayed && wantKnife != 0 && manager->ActiveKnifeId() != wantKnife) {
        if (selected() != wantKnife)
            PressCell(*screen, wantKnife);
        else if (Press(screen->btnUseKnife.Get()))
            ++tally.selections;
        return;
    }
    Press(screen->btnBack.Get());
}

void SoakPlayer::OnGame() {
    GameManager& gm = *manager;
    auto* controller = Corvane::GameController::Exists() ? Corvane::GameController::Instance() : nullptr;
    Corvane::TargetBehaviour* target = controller ? controller->CurrentTarget() : nullptr;
    if (gm.GameState() != ::GameState::IDLE)
        idleSince = -1;
    if (gm.GameState() == ::GameState::PLAY && target) {
        if (target != planTarget.Get()) {
            // A target other than the last one is taken as the start of a stage, and the plan for
            // that stage is made once, here.
            planTarget = target;
            ++stageStarts;
            player->failOnPurpose = false;
            // At least 1, because a remainder by 0 is undefined. With 8 knives the marks below lie
            // between 0 and 7 stuck ones, so they fall due before the last knife is in.
            const int knives = std::max(1, target->TotalKnife());
            failThisStage = options.failEvery > 0 && stageStarts % options.failEvery == 0;
            failAfter = static_cast<int>(rng() % static_cast<unsigned>(knives));
            // Pauses fall on starts 3, 10, 17 and 24, except where a failure is planned: with
            // failEvery at 5, start 10 fails and is not paused.
            pauseThisStage = !failThisStage && stageStarts % 7 == 3;
            pauseAfter = static_cast<int>(rng() % static_cast<unsigned>(knives));
        }
        const int stuck = static_cast<int>(target->HittedKnife().size());
        if (failThisStage && stuck >= failAfter)
            player->failOnPurpose = true;
        // The mark may be passed while input is blocked; the pause then follows as soon as input
        // is free. It is asked for once per stage.
        if (pauseThisStage && stuck >= pauseAfter && !services::Services::BlocksInput()) {
            pauseThisStage = false;
            ++tally.pauses;
            engine::Input::InjectBack();
            cooldown = 8;
            NoteProgress();
        }
        return;
    }
    // After a boss with no level-bonus popup to take the bonus from, the next stage starts.
    if (gm.GameState() == ::GameState::IDLE) {
        if (idleSince < 0)
            idleSince = now;
        // Two seconds leave a popup time to open before the game is moved on.
        if (now - idleSince > 2) {
            engine::Log::Warning("autoplay: the game stands idle with no popup; the next stage is started");
            idleSince = -1;
            gm.NextLevel(false);
        }
    }
}

// One autoplay run over a loaded engine.
class Run {
public:
    Run(engine::Engine& engine, engine::Renderer* renderer, const AutoplayOptions& options, LogDrain& log)
        : engine(engine), renderer(renderer), options(options), log(log) {}

    int Go();

private:
    bool PreparePlayField();
    int Play();
    int Soak();
    void BetweenStages();
    void CloseAdvertisement();
    void MaybeCapture(bool force);
    void TimedStep();
    void Report(bool stalled);
    // With 12 trunk and 3 boss levels at the start, clearedAtStart is 15; at 14 and 3 the run has
    // cleared 2. This lets a run continue from stored progress.
    int Cleared(const GameManager& manager) const {
        return manager.TrunkLevel() + manager.BossLevel() - clearedAtStart;
    }

    engine::Engine& engine;
    engine::Renderer* renderer;
    const AutoplayOptions& options;
    LogDrain& log;
    engine::Ref<GameManager> manager;
    engine::Ref<Corvane::TestPlayer> player;
    int clearedAtStart = 0;
    FrameTimes frameTimes;
    long long frames = 0;
    bool captured = false;
    // Idle play after a boss: since when, and what was done about the level-bonus popup.
    double idleSince = -1;
    bool bonusSeen = false;
    bool bonusTapped = false;
    bool bonusClicked = false;
    // Set by the tap in BetweenStages; Play lifts the finger before its next step.
    std::optional<engine::Vec2> pendingRelease;
};

bool Run::PreparePlayField() {
    // When the scene cannot be loaded an empty one takes its place, and the templates below have
    // to supply the play field.
    engine::Scene* scene = engine.LoadScene(1);
    if (!scene)
        scene = &engine.CreateScene("Main", 1);
    engine.SetActiveScene(scene);
    auto add = [&](const char* name) {
        auto tpl = engine.GetAssets().Load<engine::Template>(name);
        if (tpl)
            engine.Instantiate(*tpl);
        return static_cast<bool>(tpl);
    };
    // A main scene still without the play field (or the sounds) gets them from their templates.
    if (!engine.FindFirstObjectOfType<Pellmoor::SoundManager>())
        add("SoundManager");
    // Missing sounds are tolerated, but without a play field there is nothing to play, so a
    // template that does not load ends the preparation here.
    if (!engine.FindFirstObjectOfType<GameManager>() && !add("PlayField"))
        return false;
    // Looked up again because the template may only just have created it.
    manager = engine.FindFirstObjectOfType<GameManager>();
    if (!manager || !engine.FindFirstObjectOfType<Corvane::GameController>())
        return false;
    player = scene->CreateObject("TestPlayer")->AddComponent<Corvane::TestPlayer>();
    return true;
}

// Closes whatever card is up, rewarded or not, once it can be closed. Play calls this before
// BetweenStages, which does not count the time during which input is blocked.
void Run::CloseAdvertisement() {
    auto* ads = LocalAds();
    if (!ads)
        return;
    if (auto card = ads->Card(); card && card->canClose)
        ads->Close();
}

void Run::BetweenStages() {
    GameManager* gm = manager.Get();
    if (!gm || gm->GameState() != ::GameState::IDLE) {
        // The stage is running again, so the marks are cleared for the next idle spell.
        idleSince = -1;
        bonusSeen = bonusTapped = bonusClicked = false;
        return;
    }
    const double now = engine.Time().time;
    // An advertisement on the way to the next stage is waited for (it is closed above).
    if (idleSince < 0 || services::Services::BlocksInput())
        idleSince = now;
    Corvane::LevelBonusPopup* bonus = nullptr;
    if (auto* popups = engine.FindFirstObjectOfType<Pellmoor::PopupManager>())
        for (const auto& open : popups->ActivePopups())
            if (auto* p = dynamic_cast<Corvane::LevelBonusPopup*>(open.Get()))
                bonus = p;

    // Stays set after the popup has closed. The game then gets the full kBonusSeconds to start the
    // next stage by itself, where a spell without any popup is cut short after 0.1 seconds.
    bonusSeen |= bonus != nullptr;
    // No popup to take the bonus from: the stage after the boss starts at once.
    if (!bonusSeen && now - idleSince > 0.1) {
        gm->NextLevel(false);
        return;
    }
    if (bonus && !bonusTapped && bonus->btnContinue && bonus->btnContinue->IsInteractable() &&
        engine::FadeGroup::Of(*bonus->btnContinue->GetTransform()).alpha > 0.99f) {
        if (auto at = CentreOnScreen(*bonus->btnContinue)) {
            engine::Input::InjectPointerDown(*at);
            pendingRelease = at;
            bonusTapped = true;
        }
    }
    // A tap that did not reach the button (covered, off-screen) is pressed for it; a popup that
    // still does not move on is left behind.
    if (bonus && bonusTapped && !bonusClicked && now - idleSince > 6) {
        bonus->OnContinueButtonClicked();
        bonusClicked = true;
    }
    // Measured from the last moment input was blocked: a tap once the popup has faded in, a direct
    // call after 6 seconds, the next stage after 12. Setting idleSince again keeps the last step
    // from repeating on every frame.
    if (now - idleSince > kBonusSeconds) {
        engine::Log::Warning(
            "autoplay: the level-bonus popup did not start the next stage; started directly");
        gm->NextLevel(false);
        idleSince = now;
    }
}

void Run::MaybeCapture(bool force) {
    if (captured || options.screenshot.empty() || !renderer)
        return;
    // A forced capture takes whatever is on screen. Play uses it after its loop, for runs in which
    // the wanted moment never came.
    if (!force) {
        // In the middle of the last stage: half its knives in, the next one waiting at rest.
        const GameManager* gm = manager.Get();
        auto* controller = Corvane::GameController::Exists() ? Corvane::GameController::Instance() : nullptr;
        const auto* target = controller ? controller->CurrentTarget() : nullptr;
        const auto* knife = controller ? controller->CurrentKnife() : nullptr;
        if (!gm || !gm->PlayOn() || !target || !knife || knife->IsFire() || Cleared(*gm) < options.stages - 1)
            return;
        // Half is rounded up: of 7 knives, 3 give 6 and wait, while 4 give 8 and pass. A knife
        // still moving into place is waited for as well.
        const int stuck = static_cast<int>(target->HittedKnife().size());
        if (stuck * 2 < target->TotalKnife() || engine::Tween::IsTweening(knife->GetSceneObject()))
            return;
    }
    // Stays false when the picture could not be taken, so a later call tries again and Play can
    // report the failure.
    captured = renderer->CaptureNow(options.screenshot);
}

void Run::TimedStep() {
    const double start = ThreadMilliseconds();
    engine.Step(kFrame);
    frameTimes.Add(ThreadMilliseconds() - start);
    ++frames;
    // Comes after the time is taken, so printing warnings does not count as frame time.
    log.Flush();
}

void Run::Report(bool stalled) {
    // The manager or the inventory may be gone by the time of the report, so each figure has a
    // fallback, for the coins the stored value.
    const int cleared = manager ? Cleared(*manager) : 0;
    const int coins = Corvane::InventoryManager::Exists() ? Corvane::InventoryManager::Instance()->Coin()
                                                          : engine.Settings().GetInt("coin_count", 100);
    std::printf(
        "autoplay: cleared %d stages, stage %d, score %d, coins %d, frames %lld, frame ms median %.3f max "
        "%.3f\n",
        cleared, manager ? manager->ActiveLevel() : 0, manager ? manager->Score() : 0, coins, frames,
        frameTimes.Median(), frameTimes.Max());
    std::fflush(stdout);
    if (stalled) {
        auto* controller = Corvane::GameController::Exists() ? Corvane::GameController::Instance() : nullptr;
        const auto* target = controller ? controller->CurrentTarget() : nullptr;
        const auto* knife = controller ? controller->CurrentKnife() : nullptr;
        auto* screens = Pellmoor::ScreenManager::Instance();
        engine::Log::Error(
            "autoplay: no stage cleared for " + std::to_string(static_cast<int>(kStallSeconds)) +
            " seconds of play; stopped with " +
            (target ? std::to_string(target->HittedKnife().size()) + " of " +
                          std::to_string(target->TotalKnife()) + " knives stuck"
                    : std::string("no target")) +
            ", " + (knife && !knife->IsFire() ? "a knife waiting" : "no knife waiting") + ", state " +
            std::to_string(manager ? static_cast<int>(manager->GameState()) : -1) + ", screen " +
            (screens ? screens->CurrentScreenId() : std::string("none")));
    }
}

int Run::Go() {
    if (!PreparePlayField()) {
        engine::Log::Error(
            "autoplay: the main scene has no play field and the PlayField template did not load");
        return 1;
    }
    return options.soak ? Soak() : Play();
}

int Run::Play() {
    GameManager& gm = *manager;
    // The managers start on their first frames; the play button would then show the game
    // screen and start the stored stage.
    engine.Step(kFrame);
    engine.Step(kFrame);
    log.Flush();
    // Taken before the game is started, so the stages this run clears lie above it.
    clearedAtStart = gm.TrunkLevel() + gm.BossLevel();
    if (auto* screens = engine.FindFirstObjectOfType<Pellmoor::ScreenManager>())
        screens->Show("game");
    gm.StartGame();

    // A second limit beside the stall check: 10 stages allow 11 times 5400, or 59,400 frames. Soak
    // allows three times as many.
    const long long maxFrames =
        static_cast<long long>(options.stages + 1) * static_cast<long long>(kStallSeconds * 60);
    double lastProgress = engine.Time().time;
    int lastCleared = 0;
    bool failed = false;
    bool stalled = false;
    // Tested again after each step, because a step can destroy the scene in which the manager
    // lives.
    while (manager && Cleared(*manager) < options.stages) {
        if (pendingRelease) {
            engine::Input::InjectPointerUp(*pendingRelease);
            pendingRelease.reset();
        }
        TimedStep();
        if (!manager)
            break;
        // This player does not revive, so a paused game ends the run as a failed stage, not as a
        // stall.
        if (manager->GameState() == ::GameState::PAUSE) {
            failed = true;
            break;
        }
        CloseAdvertisement();
        BetweenStages();
        MaybeCapture(false);
        if (int c = Cleared(*manager); c != lastCleared) {
            lastCleared = c;
            lastProgress = engine.Time().time;
        }
        if (engine.Time().time - lastProgress > kStallSeconds || frames > maxFrames) {
            stalled = true;
            break;
        }
    }
    MaybeCapture(true);
    Report(stalled);
    if (failed)
        engine::Log::Warning("autoplay: a knife struck a stuck knife at stage " +
                             std::to_string(manager ? manager->ActiveLevel() : 0));
    if (!options.screenshot.empty() && !captured)
        engine::Log::Error("autoplay: the picture " + options.screenshot + " could not be written");
    const int cleared = manager ? Cleared(*manager) : 0;
    // Decided by the stages cleared, so a failure or a stall gives 1 by leaving too few. A picture
    // that was asked for must have been taken too.
    return cleared >= options.stages && (options.screenshot.empty() || captured) ? 0 : 1;
}

int Run::Soak() {
    GameManager& gm = *manager;
    clearedAtStart = gm.TrunkLevel() + gm.BossLevel();

    // The reward clock starts at noon of the day after the last stored claim (today at the
    // earliest), so a run on an old folder finds the reward due rather than dated ahead.
    engine::LocalDateTime start = engine::Clock::Now();
    start.hour = 12;
    start.minute = start.second = 0;
    if (auto last = engine::LocalDateTime::ParseDate(
            engine.Settings().GetString(Corvane::RewardManager::kLastRewardKey, ""))) {
        // Both times are set to noon, so they differ by whole days. A claim stored for tomorrow
        // starts the clock at noon the day after; a claim from last week leaves it at noon today.
        last->hour = 12;
        const engine::LocalDateTime next = last->AddSeconds(kSecondsPerDay);
        if (next.CalendarSeconds() > start.CalendarSeconds())
            start = next;
    }
    engine::Clock::Set(start);

    SoakPlayer soak(engine, gm, *player, options);
    soak.StartJournal();
    // 100 stages give a warm-up of 20 and 10 stages give 5. A single stage would give 0, which is
    // raised to 1 so that the figure is not taken before anything was played.
    const int warmUp = std::max(1, std::min(kWarmUpStages, options.stages / 2));
    double warmUpMb = -1;
    // Revives, restarts, visits home and videos take time of their own.
    const long long maxFrames =
        static_cast<long long>(options.stages + 1) * static_cast<long long>(kStallSeconds * 60) * 3;
    int lastCleared = 0;
    bool stalled = false;
    while (manager && Cleared(*manager) < options.stages) {
        // The order within a frame is release, step, then look and decide. The decision rests on
        // the state the step has just produced, and a finger put down is seen by the game in the
        // next step.
        soak.BeforeStep();
        TimedStep();
        if (!manager)
            break;
        soak.AfterStep();
        const int c = Cleared(*manager);
        if (c != lastCleared) {
            lastCleared = c;
            soak.NoteProgress();
        }
        if (warmUpMb < 0 && c >= warmUp)
            warmUpMb = ResidentMegabytes();
        if (engine.Time().time - soak.LastProgress() > kStallSeconds || frames > maxFrames) {
            stalled = true;
            break;
        }
    }
    Report(stalled);
    const SoakPlayer::Tally& t = soak.Done();
    std::printf(
        "autoplay: soak: %d fails (revived %d by video and %d by coins, %d restarts, %d home), %d pauses "
        "(%d quit), %d bonuses (%d doubled), %d home visits, %d knives bought, %d chosen, %d daily rewards, "
        "%d free gifts, %d videos closed early\n",
        t.failures, t.videoRevives, t.coinRevives, t.restarts, t.homes, t.pauses, t.quits, t.bonuses,
        t.doubles, t.visits, t.purchases, t.selections, t.claims, t.gifts, t.videosClosed);
    // A run that ended before its warm-up prints this figure twice, since no earlier one was
    // taken.
    const double endMb = ResidentMegabytes();
    std::printf("autoplay: memory MB after warm-up %.1f, at end %.1f\n", warmUpMb < 0 ? endMb : warmUpMb,
                endMb);
    std::fflush(stdout);
    log.Flush();
    const int cleared = manager ? Cleared(*manager) : 0;
    // A single logged error fails the soak even when every stage was cleared.
    return cleared >= options.stages && !stalled && log.Errors() == 0 ? 0 : 1;
}

}  // namespace

bool IsAutoplayCommand(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--autoplay") == 0)
            return true;
    return false;
}

bool ParseAutoplayOptions(int argc, char** argv, AutoplayOptions& options) {
    static const char* const kUsage =
        "--autoplay N [--seed S] [--data-dir DIR] [--content DIR] [--screenshot FILE] [--soak] "
        "[--fail-every K] [--journal] [--die-at-write W]";
    bool haveCount = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Null for the last argument; ParseCount and the branch for the folders both refuse that.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        long long number = 0;
        if (arg == "--headless") {
            // Accepted without effect, since RunAutoplay sets up a headless application in any
            // case.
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
            // Only the soak player fails stages on purpose, so this option turns the soak on, with
            // a value of 0 too.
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
        // Steps over the value just used: in "--autoplay 5 --soak" the next turn reads "--soak"
        // and not "5". The flags without a value continue before they get here.
        ++i;
    }
    // Tested after the loop, because the two options may come in either order and --fail-every
    // asks for a soak as well.
    if (haveCount && options.soak && !options.screenshot.empty()) {
        engine::Log::Error(std::string("autoplay: --screenshot is not taken with --soak (") + kUsage + ")");
        return false;
    }
    // Without --autoplay the answer is false and no message is logged.
    return haveCount;
}

int RunAutoplay(const AutoplayOptions& options) {
    engine::Content::SetRoot(options.contentDir.empty() ? DefaultContentDir() : options.contentDir);
    engine::ApplicationOptions appOptions;
    appOptions.headless = true;
    engine::Application application(appOptions);
    if (!application.Start())
        return 1;

    // Everything but the result lines (and the journal) stays off the standard output;
    // warnings and errors go to the error output as they come.
    auto log = std::make_unique<LogDrain>();
    int code = 1;
    {
        // The inner block destroys the engine before the last Flush, so that lines logged during
        // its teardown are still printed and counted.
        engine::Engine engine;
        engine::RendererOptions renderOptions;
        renderOptions.offscreen = true;
        auto* renderer = engine.AddSystem<engine::Renderer>(renderOptions);
        auto* input = engine.AddSystem<engine::InputSystem>();
        // The mapping keeps the bare pointer; the renderer and the input system that uses it were
        // added to the same engine.
        input->SetScreenMapping([renderer](float x, float y) {
            return renderer->WindowToScreenPoint({x, y});
        });
        engine.AddSystem<engine::Physics2D>();
        engine.AddSystem<engine::TweenSystem>();
        engine.AddSystem<engine::UISystem>();
        engine.AddSystem<engine::AudioSystem>();

        // Seeds the engine's random numbers; SoakPlayer has a generator of its own with the same
        // seed.
        engine::Random::InitState(options.seed);
        // Has to come before the store is opened, or its writes would go past the counting layer.
        crashpoint::Install(options.dieAtWrite);
        if (!options.dataDir.empty())
            engine.Settings().Open(engine::SettingsStore::FilePathIn(options.dataDir));

        services::ServicesConfig config = services::ServicesConfig::Load();
        services::InstallLocalServices(config);
        services::Services::AttachTo(engine);
        // What the launch scene does: the advertising service starts, so interstitials come.
        services::Services::Ads().Initialize({});

        Run run(engine, renderer, options, *log);
        code = run.Go();
        // The services were attached to this engine, so they are let go while it still exists.
        services::Services::Reset();
    }
    log->Flush();
    // Lines of the teardown count too.
    if (options.soak && log->Errors() > 0)
        code = 1;
    log.reset();
    return code;
}

int RunAutoplay(int argc, char** argv) {
    AutoplayOptions options;
    // 2 stands for a command line that was refused, apart from 1 for a run that did not succeed.
    if (!ParseAutoplayOptions(argc, argv, options))
        return 2;
    return RunAutoplay(options);
}
