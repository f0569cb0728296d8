// A designer's stage: --stage N plays stage N as the game would hand it out, --level NAME the
// stage of a level of the catalogue, both on a store in memory that leaves the player's alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "GameProcess.h"
#include "app/designer/StageStart.h"
#include "engine/content/Assets.h"
#include "engine/core/Clock.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/audio/Audio.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics2D.h"
#include "engine/tween/Tween.h"
#include "engine/ui/UISystem.h"
#include "engine/store/SettingsStore.h"
#include "gameplay/GameController.h"
#include "gameplay/GameManager.h"
#include "gameplay/KnifeBehavior.h"
#include "gameplay/LevelRecords.h"
#include "gameplay/TargetBehaviour.h"
#include "services/LocalServices.h"
#include "services/Services.h"
#include "services/ServicesConfig.h"

namespace stagetest {

namespace fs = std::filesystem;
using Corvane::GameManager;

// Content::Root, the installed services and the clock are shared by the whole process, so each
// test puts them back for the next one. TearDown also runs when an ASSERT has left the test body
// early.
class DesignerStage : public ::testing::Test {
protected:
    void SetUp() override {
        previousRoot = engine::Content::Root();
        engine::Content::SetRoot(CORVANE_CONTENT_DIR);
    }
    void TearDown() override {
        // The engine is a local of the test body and is already destroyed here, so the services
        // attached to it outlive it until this reset.
        services::Services::Reset();
        engine::Clock::UseSystemClock();
        engine::Content::SetRoot(previousRoot);
    }
    engine::LogCapture log;
    std::string previousRoot;
};

TEST_F(DesignerStage, StageTen_PlaysTheSecondBossWithItsLevelAndLayout) {
    // What the game does with --stage 10.
    engine::Engine engine;
    engine.AddSystem<engine::InputSystem>();
    engine.AddSystem<engine::Physics2D>();
    engine.AddSystem<engine::TweenSystem>();
    engine.AddSystem<engine::UISystem>();
    engine.AddSystem<engine::AudioSystem>();
    // SeedStage writes into this store, so it has to be open before the seed, and the seed has to
    // be in it before the scene loads.
    engine.Settings().OpenInMemory();
    services::ServicesConfig config = services::ServicesConfig::Load();
    config.ads.appOpen = false;
    services::InstallLocalServices(config);
    services::Services::AttachTo(engine);
    Corvane::SeedStage(engine.Settings(), 10);
    ASSERT_NE(engine.LoadScene(0), nullptr);
    Corvane::StartPlayOnceReady();

    Corvane::TargetBehaviour* target = nullptr;
    // At most 1800 steps of 1/60 s, or 30 seconds of game time. The controller and the manager may
    // not exist in the first frames, so Exists is asked before Instance, and a null target in PLAY
    // just means another step.
    for (int frame = 0; frame < 60 * 30 && !target; ++frame) {
        engine.Step(1 / 60.0f);
        auto* controller = Corvane::GameController::Exists() ? Corvane::GameController::Instance() : nullptr;
        const GameManager* gm = GameManager::Exists() ? GameManager::Instance() : nullptr;
        if (controller && gm && gm->GameState() == ::GameState::PLAY)
            target = controller->CurrentTarget();
    }
    // A target was only read while the manager existed, so this check also covers the Instance
    // call below.
    ASSERT_NE(target, nullptr) << "no stage started";
    const GameManager& gm = *GameManager::Instance();
    EXPECT_EQ(gm.ActiveLevel(), 10);
    ASSERT_TRUE(gm.levelData && gm.targetData);
    // Stage 10 comes after one boss: the second boss, its level and its own layout.
    EXPECT_EQ(gm.BossLevel(), 1);
    // Boss indexes count from 0, so index 1 is the second boss. A list that is too short makes
    // at() throw, which fails the test.
    EXPECT_EQ(target->TotalKnife(), gm.levelData->BossLevels().at(1).TotalKnife());
    // Counts direct children of the target that carry a KnifeBehavior, adding 1 for each match and
    // 0 for other children.
    std::size_t placed = 0;
    for (const engine::Transform* child : target->GetTransform()->Children())
        placed += child->GetSceneObject()->GetComponent<Corvane::KnifeBehavior>() != nullptr;
    EXPECT_EQ(placed, gm.targetData->BossObstacles().at(1).KnifeAngles().size());
}

TEST_F(DesignerStage, LevelNames_MapToTheStageThatPlaysThem) {
    engine::Engine engine;
    auto levels = engine.GetAssets().Load<Corvane::LevelData>("LevelData");
    ASSERT_TRUE(levels);
    // The table below reads Levels()[15] and BossLevels()[1] unchecked, hence at least 16 and 2
    // entries.
    ASSERT_GE(levels->Levels().size(), 16u);
    ASSERT_GE(levels->BossLevels().size(), 2u);
    // Every fifth stage is a boss. Index 4 follows 4 ordinary stages and 1 boss, so it is stage 6;
    // index 15 follows 15 ordinary stages and 3 bosses, so it is stage 19.
    struct Case {
        std::string name;
        int stage;
    };
    // Ordinary level i comes after i ordinary stages and the bosses between them.
    const Case cases[] = {{levels->Levels()[0].Name(), 1},  {levels->Levels()[4].Name(), 6},
                          {levels->Levels()[15].Name(), 19}, {levels->BossLevels()[0].Name(), 5},
                          {levels->BossLevels()[1].Name(), 10}};
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(Corvane::StageOfLevel(*levels, c.name, error), c.stage) << c.name;
        // And that stage, seeded, plays that level.
        engine::SettingsStore store;
        // A new store for each case, so no index seeded by the case before can satisfy this one.
        store.OpenInMemory();
        Corvane::SeedStage(store, c.stage);
        // The kind of stage picks both the key and the list: stage 10 reads boss index 1, stage 19
        // reads ordinary index 15.
        const bool boss = c.stage % 5 == 0;
        const int index = store.GetInt(boss ? GameManager::kBossLevelKey : GameManager::kTrunkLevelKey);
        EXPECT_EQ((boss ? levels->BossLevels() : levels->Levels()).at(static_cast<std::size_t>(index)).Name(), c.name);
    }
    std::string error;
    // Stages start at 1, so 0 can stand for an unknown name. The message must then quote the names
    // that do exist.
    EXPECT_EQ(Corvane::StageOfLevel(*levels, "No such level", error), 0);
    EXPECT_NE(error.find("\"" + levels->Levels()[0].Name() + "\""), std::string::npos) << error;
}

// Reads the whole file unconverted. A file that cannot be opened gives an empty string, so the
// caller checks that it exists first.
std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(DesignerStageProcess, StageAndLevel_LeaveThePlayersStoreUntouched) {
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("corvane-stage-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    {
        // A plain run first, to create the player's store on disk. The bytes are read only after
        // the game has ended, when it can write no more.
        apptest::GameProcess game;
        ASSERT_TRUE(game.Start({"--headless", "--frames", "30", "--data-dir", dir.string()}));
        ASSERT_EQ(game.Wait(120), 0) << game.ErrorOutput();
    }
    const fs::path db = dir / engine::SettingsStore::kFileName;
    ASSERT_TRUE(fs::exists(db));
    const std::string before = Bytes(db);
    // One "name:size" entry for each file whose name begins with the store's, so a side file that
    // appears or grows shows up too. Sorted because directory order is unspecified.
    const auto listing = [&] {
        std::vector<std::string> names;
        // The store's files; the log beside them is not progress.
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().filename().string().starts_with(engine::SettingsStore::kFileName))
                names.push_back(entry.path().filename().string() + ":" + std::to_string(entry.file_size()));
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto filesBefore = listing();
    const std::vector<std::vector<std::string>> runs = {{"--stage", "10"}, {"--level", "Gale"}};
    for (const auto& designer : runs) {
        apptest::GameProcess game;
        std::vector<std::string> args = {"--headless", "--frames", "400", "--data-dir", dir.string(),
                                         "--log-level", "info"};
        args.insert(args.end(), designer.begin(), designer.end());
        ASSERT_TRUE(game.Start(args));
        EXPECT_EQ(game.Wait(120), 0) << game.ErrorOutput();
        // An unchanged store would also fit a run that ignored the option, so the log has to say
        // that the memory store was used. Wait has collected the output by now, which is why the
        // lines are read after it.
        bool said = false;
        for (const std::string& line : game.RemainingLines())
            said |= line.find("on a store in memory") != std::string::npos;
        EXPECT_TRUE(said) << designer[0];
    }
    EXPECT_EQ(Bytes(db), before);
    EXPECT_EQ(listing(), filesBefore);
    {
        apptest::GameProcess game;
        ASSERT_TRUE(game.Start({"--headless", "--frames", "2", "--level", "No such level"}));
        // Code 2 is the game's own refusal: GameProcess reports 127 for a failed exec and -1 for a
        // timeout.
        EXPECT_EQ(game.Wait(60), 2);
        EXPECT_NE(game.ErrorOutput().find("no level named \"No such level\""), std::string::npos);
    }
    // With an error code remove_all reports failure instead of throwing, so a failed cleanup does
    // not fail the test.
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace stagetest
