// The shipped content with one file broken, loaded as the real main scene: each fault is
// logged as FILE:LINE: PATH: message (or names the file), and the game comes up and plays as far
// as the rest of the content allows.

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "screens/KnifeScreen.h"
#include "tests/screens/MainSceneFixture.h"

namespace screens_test {

namespace {

namespace fs = std::filesystem;

struct ContentCase {
    const char* name;
    const char* file;  // relative to the content folder
    const char* find;  // replaced by `replace`; null deletes the file
    const char* replace;
    std::vector<const char*> errors;  // texts of logged errors
    bool plays;                       // a knife can be thrown and sticks
};
void PrintTo(const ContentCase& c, std::ostream* os) {
    *os << c.name;
}

const ContentCase kContentCases[] = {
    {"MalformedKnifeCatalogue",
     "data/KnifeData.json",
     "\"_knives\": [",
     "\"_knives\": [,",
     {"data/KnifeData.json:4: malformed JSON"},
     true},
    {"KnifeCountAsText",
     "data/LevelData.json",
     "\"_totalKnife\": 5,",
     "\"_totalKnife\": \"five\",",
     {"data/LevelData.json:5: ", "_levels[0]._totalKnife: expected an integer, found a string"},
     true},
    {"TrunkPictureNotInTheManifest",
     "data/TargetData.json",
     "\"_image\": \"trunk_01\"",
     "\"_image\": \"no_such_sprite\"",
     {"data/TargetData.json:5: ", "_trunks[0]._image: missing sprite 'no_such_sprite'"},
     true},
    {"KnifeTemplateMissing", "templates/Knife.json", nullptr, nullptr, {"missing template 'Knife'"}, false},
    {"SoundFileMissing",
     "sounds/coin.wav",
     nullptr,
     nullptr,
     {"sounds/coin.wav:0: sound file not found"},
     true},
    {"SpriteFileMissing",
     "sprites/knife_01.svg",
     nullptr,
     nullptr,
     {"missing file 'sprites/knife_01.svg'"},
     true},
    {"MalformedSpriteManifest",
     "sprites/sprites.json",
     "{",
     "{{",
     {"sprites/sprites.json:1: malformed JSON"},
     true},
    {"DanglingLabelReference",
     "templates/HomeScreen.json",
     "\"HomeScreen/Safe/Stage:Text\"",
     "\"HomeScreen/Safe/Nowhere:Text\"",
     {"templates/HomeScreen.json:", "'HomeScreen/Safe/Nowhere:Text' points nowhere"},
     true},
    {"UnknownPopupComponent",
     "templates/QuitPopup.json",
     "\"QuitGamePopup\"",
     "\"NoSuchPopup\"",
     {"templates/QuitPopup.json:", "unknown component type 'NoSuchPopup'",
      "[PopupController] Popup with id quit_game does not exist"},
     true},
};

std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

class BadContentTest : public MainSceneTest, public ::testing::WithParamInterface<ContentCase> {
protected:
    // A content folder of links to the shipped one, with the case's file changed or left out.
    void PatchContent(const ContentCase& c) {
        const fs::path shipped = CORVANE_CONTENT_DIR;
        const fs::path root = folder / "content";
        const fs::path target = c.file;
        const fs::path top = *target.begin();
        fs::create_directories(root / top);
        for (const auto& entry : fs::directory_iterator(shipped))
            if (entry.path().filename() != top)
                fs::create_directory_symlink(entry.path(), root / entry.path().filename());
        bool found = false;
        for (const auto& entry : fs::directory_iterator(shipped / top)) {
            const fs::path relative = top / entry.path().filename();
            if (relative != target) {
                fs::create_symlink(entry.path(), root / relative);
                continue;
            }
            found = true;
            if (!c.find)
                continue;
            std::string text = ReadText(entry.path());
            const auto at = text.find(c.find);
            ASSERT_NE(at, std::string::npos) << c.find << " is not in " << c.file;
            text.replace(at, std::string(c.find).size(), c.replace);
            std::ofstream(root / relative, std::ios::binary) << text;
        }
        ASSERT_TRUE(found) << c.file << " is not shipped";
        engine::Content::SetRoot(root.string());
    }
    bool ErrorWith(const char* text) {
        for (const auto& line : log.Lines())
            if (line.level == engine::LogLevel::Error && line.text.find(text) != std::string::npos)
                return true;
        return false;
    }
};

TEST_P(BadContentTest, IsReportedAndTheGameComesUpAndPlays) {
    const ContentCase& c = GetParam();
    PatchContent(c);
    Launch();
    EXPECT_EQ(Screens().CurrentScreenId(), "main");

    PlayFromHome();
    if (c.plays) {
        ScoreAtLeast(1);
    } else {
        StepSeconds(2);
        EXPECT_EQ(Manager().Score(), 0);
    }
    // The back key leaves no stage paused behind nothing: the quit question comes up, or play
    // goes on without it.
    Back();
    StepSeconds(0.4);
    if (IsOpen(kQuit))
        Press("UI/Popups/QuitPopup/Panel/Quit");
    StepSeconds(0.5);
    EXPECT_NE(Manager().GameState(), ::GameState::PAUSE) << "paused with no way on";
    for (const char* text : c.errors)
        EXPECT_TRUE(ErrorWith(text)) << "no error with: " << text;
    // Said once (or once per use), not on every frame.
    std::map<std::string, int> repeats;
    for (const auto& line : log.Lines())
        if (line.level != engine::LogLevel::Info && ++repeats[line.text] == 4)
            ADD_FAILURE() << "logged again and again: " << line.text;
}

INSTANTIATE_TEST_SUITE_P(Cases, BadContentTest, ::testing::ValuesIn(kContentCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A catalogue with nothing to play: pressing play says why and comes back to the home screen,
// never a stage in play with no target. Ordinary stage 1 and boss stage 5 alike.
TEST_F(BadContentTest, UnplayableStageLogsAndReturnsHome) {
    struct Empty {
        const char* list;
        int stage;
        const char* error;
    };
    for (const Empty& e : {Empty{"_levels", 1, "has no ordinary entries; stage 1 cannot start"},
                           Empty{"_bossLevels", 5, "has no boss entries; boss stage 5 cannot start"}}) {
        SCOPED_TRACE(e.list);
        const std::string find = std::string("\"") + e.list + "\": [";
        const std::string replace = find + "], \"unused\": [";
        const ContentCase c{e.list, "data/LevelData.json", find.c_str(), replace.c_str(), {}, false};
        fs::remove_all(folder / "content");
        PatchContent(c);
        Launch([&](GameRun& r) { r.engine.Settings().SetInt(Corvane::GameManager::kActiveLevelKey, e.stage); });
        log.Clear();
        Press(kHome + "Play");
        Step(2);
        EXPECT_TRUE(ErrorWith(e.error));
        EXPECT_TRUE(ErrorWith("back to the home screen"));
        EXPECT_EQ(Manager().GameState(), ::GameState::IDLE);
        EXPECT_EQ(Screens().CurrentScreenId(), "main");
    }
}

// Not a fault but the same patched copy: a shown text changed in the content alone (as a
// translation would) is the text the player sees, the code holding no copy of its own.
TEST_F(BadContentTest, ShownTextsComeFromTheContent) {
    struct Translated {
        const char* file;
        const char* find;
        const char* replace;
        std::function<void()> open;  // from the home screen to where the text shows
        std::string label;
        const char* shown;
    };
    const std::string kMessageText = "UI/Popups/MessagePopup/Panel/Message";
    auto showKnives = [this] {
        Press(kHome + "Row/Knives");
        StepSeconds(0.5);
    };
    const Translated cases[] = {
        {"templates/HomeScreen.json", "\"BEST SCORE {}\"", "\"MEILLEUR SCORE {}\"", [] {},
         kHome + "BestScore", "MEILLEUR SCORE 0"},
        {"templates/CurrencyBar.json", "\"thousandsSuffix\": \"K\"", "\"thousandsSuffix\": \" k\"", [] {},
         kCoinText, "1.50 k"},
        {"templates/KnifeScreen.json", "\"inUseLabel\": \"IN USE\"", "\"inUseLabel\": \"CHOISI\"", showKnives,
         "UI/Screens/KnifeScreen/UseButton/Label", "CHOISI"},
        {"templates/KnifeScreen.json", "\"Not Enough Coins\"", "\"Pas assez de pièces\"",
         [&] {
             showKnives();
             // The dearest knife, beyond the 1500 coins.
             auto* knives = Get<Corvane::KnifeScreen>("UI/Screens/KnifeScreen");
             knives->DisplayKnife(Manager().GetAllKnives().back());
             Press("UI/Screens/KnifeScreen/UnlockButton");
             StepSeconds(0.5);
         },
         kMessageText, "Pas assez de pièces"},
        {"templates/FreeGiftPopup.json", "\"No Video Ads Available\"", "\"Aucune vidéo\"",
         [this] {
             Popups().Show("free_gift");
             StepSeconds(0.5);
             Ads().rewardedAvailable = false;
             Press("UI/Popups/FreeGiftPopup/Body/ClaimButton");
             StepSeconds(0.5);
         },
         kMessageText, "Aucune vidéo"},
    };
    for (const Translated& t : cases) {
        SCOPED_TRACE(t.replace);
        fs::remove_all(folder / "content");
        PatchContent({t.file, t.file, t.find, t.replace, {}, true});
        Launch([](GameRun& r) {
            r.engine.Settings().SetInt("coin_count", 1500);
            r.engine.Settings().SetInt(Corvane::GameManager::kFirstTimeKey, 1);
        });
        t.open();
        EXPECT_EQ(TextOf(t.label), t.shown);
        EXPECT_EQ(log.CountOf(engine::LogLevel::Error), 0);
    }
}

// Without its main scene the game cannot start a stage, but says which file and line.
TEST_F(MainSceneTest, MalformedMainSceneNamesTheLineAndLoadsNothing) {
    namespace fs = std::filesystem;
    const fs::path root = folder / "content";
    fs::create_directories(root / "scenes");
    for (const auto& entry : fs::directory_iterator(CORVANE_CONTENT_DIR))
        if (entry.path().filename() != "scenes")
            fs::create_directory_symlink(entry.path(), root / entry.path().filename());
    for (const char* name : {"build.json", "Launch.json"})
        fs::create_symlink(fs::path(CORVANE_CONTENT_DIR) / "scenes" / name, root / "scenes" / name);
    std::ofstream(root / "scenes/Main.json")
        << "{\n  \"name\": \"Main\",\n  \"objects\": [\n    {\"name\": }\n  ]\n}";
    engine::Content::SetRoot(root.string());
    run = std::make_unique<GameRun>((folder / "settings.db").string());
    EXPECT_EQ(run->engine.LoadScene(1), nullptr);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "scenes/Main.json:4: malformed JSON"));
    Step(3);
}

}  // namespace screens_test
