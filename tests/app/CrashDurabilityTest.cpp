// The player's data survives the game being killed at any moment. The real game plays a soak
// in a child process on one settings folder and prints a journal line after every committed
// change of the stored progress; the test kills it with SIGKILL right after a knife purchase,
// right after a daily reward claim, while the coins of a bonus or a gift fly in, at a random
// moment, or has it kill itself just before its Nth file write (N = 1, 2, ...: between any two
// writes of the start of a session, where the purchases, the knife choice and the claim are
// made), starts it again on the same folder, and after each kill checks the file: the database
// is intact, the game starts from exactly what was stored, and the stored state is the last
// journaled one or one whole action after it (never a purchase or claim half made, never a
// journaled coin gain lost).

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/GameProcess.h"

namespace apptest {
namespace {

// The stored values a player action changes, with the game's defaults for absent keys.
struct Progress {
    int coins = 100;
    std::set<int> knives;
    int active = 1;
    int day = 1;
    std::string date;
    int stage = 1, trunk = 0, boss = 0, best = 0, first = 0;

    bool operator==(const Progress&) const = default;

    std::string Describe() const {
        std::ostringstream s;
        s << "coins=" << coins << " knives=";
        for (int k : knives)
            s << k << ",";
        s << " active=" << active << " day=" << day << " date=" << (date.empty() ? "-" : date)
          << " stage=" << stage << " trunk=" << trunk << " boss=" << boss << " best=" << best
          << " first=" << first;
        return s.str();
    }
};

// "key=value" words of a line.
std::map<std::string, std::string> Fields(const std::string& line) {
    std::map<std::string, std::string> out;
    std::istringstream words(line);
    for (std::string word; words >> word;)
        if (auto eq = word.find('='); eq != std::string::npos)
            out[word.substr(0, eq)] = word.substr(eq + 1);
    return out;
}

// "1:0,2:100" → {1: 0, 2: 100}.
std::map<int, int> Pairs(const std::string& text) {
    std::map<int, int> out;
    std::istringstream items(text);
    for (std::string item; std::getline(items, item, ',');)
        if (auto colon = item.find(':'); colon != std::string::npos)
            out[std::stoi(item.substr(0, colon))] = std::stoi(item.substr(colon + 1));
    return out;
}

// "journal: ACTION coins=... knives=1,2 ..." → the action and the state.
std::optional<std::pair<std::string, Progress>> ParseJournal(const std::string& line) {
    static const std::string prefix = "journal: ";
    if (line.rfind(prefix, 0) != 0)
        return std::nullopt;
    const std::string action = line.substr(prefix.size(), line.find(' ', prefix.size()) - prefix.size());
    auto f = Fields(line);
    Progress p;
    p.coins = std::stoi(f["coins"]);
    std::istringstream ids(f["knives"]);
    for (std::string id; std::getline(ids, id, ',');)
        p.knives.insert(std::stoi(id));
    p.active = std::stoi(f["active"]);
    p.day = std::stoi(f["day"]);
    p.date = f["date"] == "-" ? "" : f["date"];
    p.stage = std::stoi(f["stage"]);
    p.trunk = std::stoi(f["trunk"]);
    p.boss = std::stoi(f["boss"]);
    p.best = std::stoi(f["best"]);
    p.first = std::stoi(f["first"]);
    return std::make_pair(action, p);
}

struct Catalogue {
    std::map<int, int> prices;  // knife id → price
    std::map<int, int> ladder;  // day → coins
    int revive = 0, starting = 0, bonusMin = 0, bonusMax = 0;

    static std::optional<Catalogue> Parse(const std::string& line) {
        if (line.rfind("catalogue: ", 0) != 0)
            return std::nullopt;
        auto f = Fields(line);
        Catalogue c;
        c.prices = Pairs(f["knives"]);
        c.ladder = Pairs(f["ladder"]);
        c.revive = std::stoi(f["revive"]);
        c.starting = std::stoi(f["starting"]);
        const std::string bonus = f["bonus"];
        c.bonusMin = std::stoi(bonus.substr(0, bonus.find('-')));
        c.bonusMax = std::stoi(bonus.substr(bonus.find('-') + 1));
        return c;
    }
};

// The stored state of the file, read as the game reads it; `integrity` gets the result of the
// database's own check.
Progress ReadFile(const std::string& path, std::string& integrity) {
    Progress p;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        integrity = std::string("cannot open: ") + sqlite3_errmsg(db);
        sqlite3_close(db);
        return p;
    }
    sqlite3_stmt* check = nullptr;
    integrity.clear();
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK)
        while (sqlite3_step(check) == SQLITE_ROW)
            integrity += reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
    sqlite3_finalize(check);
    sqlite3_stmt* rows = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT key, value FROM settings", -1, &rows, nullptr) == SQLITE_OK) {
        while (sqlite3_step(rows) == SQLITE_ROW) {
            const std::string key = reinterpret_cast<const char*>(sqlite3_column_text(rows, 0));
            const int value = sqlite3_column_int(rows, 1);
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(rows, 1));
            if (key == "coin_count")
                p.coins = value;
            else if (key.rfind("knife_", 0) == 0)
                p.knives.insert(std::stoi(key.substr(6)));
            else if (key == "km_active_knife")
                p.active = value;
            else if (key == "active_day_reward")
                p.day = value;
            else if (key == "last_reward_timestamp")
                p.date = text ? text : "";
            else if (key == "active_level")
                p.stage = value;
            else if (key == "trunk_level")
                p.trunk = value;
            else if (key == "boss_level")
                p.boss = value;
            else if (key == "high_score")
                p.best = value;
            else if (key == "first_time")
                p.first = value;
        }
    } else if (std::string(sqlite3_errmsg(db)).find("no such table") == std::string::npos) {
        // No table yet is a file killed while it was being made: it reads as empty.
        integrity += std::string(" / the settings cannot be read: ") + sqlite3_errmsg(db);
    }
    sqlite3_finalize(rows);
    sqlite3_close(db);
    return p;
}

// Gives the player coins, as a write of the game would: the next session then starts by buying.
void StoreCoins(const std::string& path, int coins) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    const std::string sql = "INSERT OR REPLACE INTO settings (key, type, value) VALUES ('coin_count', 1, " +
                            std::to_string(coins) + ")";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Empty when `stored` is `journaled` or one whole player action after it (what the game may
// have committed between its last journal line and the kill); else what is wrong.
std::string Explain(const Progress& journaled, Progress stored, const Catalogue& c) {
    if (stored == journaled)
        return "";
    for (int k : journaled.knives)
        if (!stored.knives.contains(k))
            return "knife " + std::to_string(k) + " was unlocked and is locked again";
    std::vector<int> added;
    for (int k : stored.knives)
        if (!journaled.knives.contains(k))
            added.push_back(k);
    // The knife every player owns is unlocked on the first frame, alongside anything.
    std::erase_if(added, [&](int k) { return c.prices.contains(k) && c.prices.at(k) == 0; });
    const int delta = stored.coins - journaled.coins;
    const bool progress = stored.stage != journaled.stage || stored.trunk != journaled.trunk ||
                          stored.boss != journaled.boss || stored.best != journaled.best;
    const bool claimed = stored.day != journaled.day || stored.date != journaled.date;
    const bool others =
        stored.active != journaled.active || claimed || stored.first != journaled.first || progress;

    if (journaled.first == 0) {
        // Until the first frame has granted the starting coins nothing else can have happened.
        const bool untouched = stored.first == 0 && delta == 0;
        const bool granted = stored.first == 1 && delta == c.starting;
        return added.empty() && (untouched || granted) && stored.active == journaled.active && !claimed &&
                       !progress
                   ? ""
                   : "the first frame left coins " + std::to_string(delta) + " and first_time " +
                         std::to_string(stored.first);
    }
    if (added.size() > 1)
        return std::to_string(added.size()) + " knives unlocked at once";
    if (added.size() == 1) {
        const int price = c.prices.contains(added[0]) ? c.prices.at(added[0]) : -1;
        if (delta != -price)
            return "knife " + std::to_string(added[0]) + " (price " + std::to_string(price) +
                   ") unlocked with a coin change of " + std::to_string(delta);
        return others ? "a purchase came with other changes" : "";
    }
    if (claimed) {
        if (stored.date.empty() || stored.date <= journaled.date || stored.day < 2 || stored.day > 7)
            return "the claim record moved from day " + std::to_string(journaled.day) + " " + journaled.date +
                   " to day " + std::to_string(stored.day) + " " + stored.date;
        std::set<int> paid;
        for (int day : {stored.day - 1, stored.day == 7 ? 7 : -1})
            if (c.ladder.contains(day))
                paid.insert(c.ladder.at(day));
        if (!paid.contains(delta))
            return "a claim leading to day " + std::to_string(stored.day) + " paid " + std::to_string(delta) +
                   " coins";
        return stored.active != journaled.active || stored.first != journaled.first || progress
                   ? "a claim came with other changes"
                   : "";
    }
    if (stored.first != journaled.first) {
        if (journaled.first != 0 || stored.first != 1 || delta != c.starting)
            return "the first-run grant changed the coins by " + std::to_string(delta);
        return stored.active != journaled.active || progress ? "the first-run grant came with other changes"
                                                             : "";
    }
    if (stored.active != journaled.active) {
        if (!stored.knives.contains(stored.active))
            return "knife " + std::to_string(stored.active) + " is in use but locked";
        return delta != 0 || progress ? "a change of knife came with other changes" : "";
    }
    if (progress) {
        // A stage cleared, the next begun or a best score stored; apples may pay in that frame.
        const auto step = [](int from, int to) { return to == from || to == from + 1; };
        if (!step(journaled.stage, stored.stage) || !step(journaled.trunk, stored.trunk) ||
            !step(journaled.boss, stored.boss) || stored.best < journaled.best)
            return "the progress jumped";
        return delta >= 0 && delta <= 2 ? "" : "progress came with a coin change of " + std::to_string(delta);
    }
    // Coins alone: apples, a revive, a level bonus (doubled or not) or a free gift. The bonus is
    // paid while the boss stage is still the stored one; the gift is offered only to a player
    // short of a revive or of the cheapest locked knife.
    const bool apples = delta >= 1 && delta <= 2;
    const bool revive = delta == -c.revive;
    const bool bonus = journaled.stage % 5 == 0 &&
                       ((delta >= c.bonusMin && delta < c.bonusMax) ||
                        (delta >= 2 * c.bonusMin && delta <= 2 * (c.bonusMax - 1) && delta % 2 == 0));
    bool shortOfCoins = journaled.coins < c.revive;
    for (const auto& [id, price] : c.prices)
        shortOfCoins |= !journaled.knives.contains(id) && journaled.coins < price;
    const bool gift = shortOfCoins && delta >= 75 && delta <= 149;
    return apples || revive || bonus || gift ? ""
                                             : "the coins changed by " + std::to_string(delta) + " alone";
}

class CrashDurabilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::path(testing::TempDir()) / ("crash-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string File() const { return (folder / "settings.db").string(); }

    std::filesystem::path folder;
};

enum class Moment { AfterPurchase, AfterClaim, DuringFlyIn, AnyTime, AtWrite };

const char* NameOf(Moment m) {
    switch (m) {
        case Moment::AfterPurchase:
            return "right after a purchase";
        case Moment::AfterClaim:
            return "right after a claim";
        case Moment::DuringFlyIn:
            return "during a coin fly-in";
        case Moment::AnyTime:
            return "at a random moment";
        case Moment::AtWrite:
            return "before a chosen write";
    }
    return "";
}

TEST_F(CrashDurabilityTest, KillsAtAnyMomentLeaveNoHalfDoneActionAndLoseNoStoredCoins) {
    ASSERT_TRUE(std::filesystem::exists(GameProcess::Executable())) << GameProcess::Executable();
    // A run: when it is killed, and on what folder it starts.
    enum class Folder { Kept, Fresh, Snapshot };
    struct Step {
        Moment moment;
        int dieAt = 0;
        Folder folder = Folder::Kept;
    };
    std::vector<Step> plan;
    // A fresh install killed before each write of making the file and of its first frame (knife 1,
    // the starting coins).
    constexpr int kFreshWrites = 14;
    for (int n = 1; n <= kFreshWrites; ++n)
        plan.push_back({Moment::AtWrite, n, Folder::Fresh});
    for (Moment m : {Moment::AfterPurchase, Moment::AfterClaim, Moment::DuringFlyIn, Moment::AnyTime})
        plan.push_back({m});
    // The same session, from the same files, killed before each of its first writes in turn: the
    // purchases, the knife chosen and the daily reward are made there.
    constexpr int kSessionWrites = 12;
    for (int n = 1; n <= kSessionWrites; ++n)
        plan.push_back({Moment::AtWrite, n, Folder::Snapshot});
    // Again on a folder many sessions have used (every knife bought).
    for (Moment m : {Moment::AfterClaim, Moment::AnyTime})
        plan.push_back({m});

    std::mt19937 rng(20261223);
    std::optional<Catalogue> catalogue;
    std::optional<Progress> stored;  // the file after the previous kill
    std::map<Moment, int> reached;
    const std::filesystem::path snapshot = folder.string() + "-snapshot";
    bool haveSnapshot = false;
    const auto copyFiles = [](const std::filesystem::path& from, const std::filesystem::path& to) {
        std::filesystem::remove_all(to);
        std::filesystem::create_directories(to);
        for (const auto& entry : std::filesystem::directory_iterator(from))
            std::filesystem::copy_file(entry.path(), to / entry.path().filename());
    };

    int run = 0;
    for (const Step& step : plan) {
        ++run;
        SCOPED_TRACE(std::string("run ") + std::to_string(run) + ", killed " + NameOf(step.moment) +
                     (step.dieAt ? " " + std::to_string(step.dieAt) : ""));
        std::string integrity;
        if (step.folder == Folder::Fresh) {
            std::filesystem::remove_all(folder);
            std::filesystem::create_directories(folder);
            stored.reset();
        } else if (step.folder == Folder::Snapshot) {
            if (!haveSnapshot) {
                // Enough coins for the session to open with purchases.
                StoreCoins(File(), 10000);
                copyFiles(folder, snapshot);
                haveSnapshot = true;
            }
            copyFiles(snapshot, folder);
            stored = ReadFile(File(), integrity);
        }
        std::vector<std::string> args = {"--headless",    "--autoplay",   "100000", "--soak",
                                         "--journal",     "--fail-every", "3",      "--data-dir",
                                         folder.string(), "--seed"};
        // Sessions meant to repeat one another play with the same seed.
        args.push_back(step.folder == Folder::Kept ? std::to_string(run) : "1000");
        if (step.dieAt > 0)
            args.insert(args.end(), {"--die-at-write", std::to_string(step.dieAt)});
        GameProcess game;
        ASSERT_TRUE(game.Start(args));

        std::optional<Progress> journaled;  // the last journal line of this run
        const auto take = [&](const std::string& line) -> std::string {
            if (auto c = Catalogue::Parse(line))
                catalogue = c;
            auto entry = ParseJournal(line);
            if (!entry)
                return "";
            if (entry->first == "start") {
                EXPECT_EQ(entry->second.Describe(), stored.value_or(Progress{}).Describe())
                    << "the game did not start from the file";
            }
            const int before = journaled ? journaled->coins : entry->second.coins;
            journaled = entry->second;
            if (entry->first == "coins" && entry->second.coins - before >= 50)
                return "fly-in";
            return entry->first;
        };
        // A moment that does not come in time is replaced by a kill at that point.
        bool killed = false;
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
             !killed && std::chrono::steady_clock::now() < until;) {
            const std::optional<std::string> line = game.NextLine(1);
            if (!line) {
                if (!game.Running()) {
                    // Only the kill before a chosen write ends a run by itself.
                    EXPECT_EQ(step.moment, Moment::AtWrite) << "the game ended by itself";
                    EXPECT_EQ(game.Wait(10), 128 + SIGKILL);
                    killed = step.moment == Moment::AtWrite;
                    break;
                }
                continue;
            }
            const std::string action = take(*line);
            const bool purchase = action == "buy" && journaled && journaled->knives.size() > 1;
            if ((step.moment == Moment::AfterPurchase && purchase) ||
                (step.moment == Moment::AfterClaim && action == "claim")) {
                game.Kill();
                killed = true;
            } else if ((step.moment == Moment::DuringFlyIn && action == "fly-in") ||
                       (step.moment == Moment::AnyTime && action == "start")) {
                // Headless frames do not wait for the clock: a second-long fly-in passes in a few
                // tens of milliseconds.
                const double delay = step.moment == Moment::AnyTime
                                         ? std::uniform_real_distribution<double>(0.2, 1.5)(rng)
                                         : std::uniform_real_distribution<double>(0.0, 0.02)(rng);
                game.Drain(delay);
                game.Kill();
                killed = true;
            }
        }
        if (killed)
            ++reached[step.moment];
        else
            std::printf("run %d: no kill %s came within 15 s; killed then\n", run, NameOf(step.moment));
        game.Kill();
        for (const std::string& line : game.RemainingLines())
            take(line);
        EXPECT_EQ(game.ErrorOutput().find("error:"), std::string::npos) << game.ErrorOutput();

        const Progress file = ReadFile(File(), integrity);
        EXPECT_EQ(integrity, "ok");
        const Progress reference = journaled ? *journaled : stored.value_or(Progress{});
        // Killed while the file was being made, before anything was played: nothing to compare
        // actions with, and nothing may have changed.
        if (catalogue)
            EXPECT_EQ(Explain(reference, file, *catalogue), "")
                << "journaled: " << reference.Describe() << "\nstored:    " << file.Describe();
        else
            EXPECT_EQ(file.Describe(), reference.Describe());
        stored = file;
    }
    std::filesystem::remove_all(snapshot);
    // Each kind of kill happened (a moment missed was a kill at another time).
    EXPECT_GE(reached[Moment::AfterPurchase], 1);
    EXPECT_GE(reached[Moment::AfterClaim], 1);
    EXPECT_GE(reached[Moment::DuringFlyIn], 1);
    EXPECT_EQ(reached[Moment::AtWrite], kFreshWrites + kSessionWrites);

    // And the game plays on from the file to a clean end.
    GameProcess last;
    ASSERT_TRUE(last.Start({"--headless", "--autoplay", "2", "--soak", "--journal", "--fail-every", "0",
                            "--seed", "99", "--data-dir", folder.string()}));
    EXPECT_EQ(last.Wait(120), 0) << last.ErrorOutput();
    bool started = false;
    for (const std::string& line : last.RemainingLines())
        if (auto entry = ParseJournal(line); entry && entry->first == "start") {
            started = true;
            EXPECT_EQ(entry->second.Describe(), stored->Describe());
        }
    EXPECT_TRUE(started);
    EXPECT_EQ(last.ErrorOutput().find("error:"), std::string::npos) << last.ErrorOutput();
}

}  // namespace
}  // namespace apptest
