#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/content/Assets.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/core/Log.h"
#include "engine/physics/Physics2D.h"
#include "engine/core/Random.h"
#include "engine/core/SceneObject.h"
#include "engine/store/SettingsStore.h"
#include "engine/tween/Tween.h"
#include "engine/ui/UISystem.h"
#include "framework/SoundManager.h"
#include "gameplay/GameController.h"
#include "gameplay/GameManager.h"
#include "gameplay/KnifeBehavior.h"
#include "gameplay/TargetBehaviour.h"
#include "services/FakeServices.h"

namespace gameplay_test {

constexpr float kFrame = 1 / 60.0f;

// A headless engine with what play needs (input, physics, tweens, UI, a silent mixer), scripted
// services and the shipped content, seen through a content folder of the test's own: its data
// folder can take extra catalogues next to the shipped ones. The play field comes from the
// shipped PlayField template. Every log line is captured; tests read the ones they expect.
class PlayFieldTest : public ::testing::Test {
protected:
    PlayFieldTest() {
        namespace fs = std::filesystem;
        root = fs::path(testing::TempDir()) / ("gameplay-" + std::to_string(::getpid()) + "-" +
                                               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "data");
        const fs::path shipped = CORVANE_CONTENT_DIR;
        for (const auto& entry : fs::directory_iterator(shipped)) {
            if (entry.path().filename() == "data")
                continue;
            fs::create_directory_symlink(entry.path(), root / entry.path().filename());
        }
        for (const auto& entry : fs::directory_iterator(shipped / "data"))
            fs::create_symlink(entry.path(), root / "data" / entry.path().filename());
        engine::Content::SetRoot(root.string());

        engine.AddSystem<engine::InputSystem>();
        engine.AddSystem<engine::Physics2D>();
        engine.AddSystem<engine::TweenSystem>();
        engine.AddSystem<engine::UISystem>();
        AddSilentAudio();
        fakes = std::make_unique<services::FakeServices>(&engine);
        scene = &engine.CreateScene("Main", 1);
        engine::Random::InitState(7);
    }
    ~PlayFieldTest() override {
        fakes.reset();
        std::filesystem::remove_all(root);
    }
    // An error line is a fault unless the test has read and cleared it.
    void TearDown() override {
        for (const auto& line : log.Lines())
            if (line.level == engine::LogLevel::Error)
                ADD_FAILURE() << "error logged: " << line.text;
    }

    // A catalogue or layout of the test's own: content/data/<name>.json.
    void WriteData(const std::string& name, const std::string& json) {
        std::ofstream(root / "data" / (name + ".json")) << json;
    }

    // The play field (and the sound manager) in the scene, started.
    void LoadPlayField(bool withSounds = true) {
        if (withSounds)
            Instantiate("SoundManager");
        Instantiate("PlayField");
        Step(2);
    }
    engine::SceneObject* Instantiate(const std::string& name) {
        auto tpl = engine.GetAssets().Load<engine::Template>(name);
        EXPECT_TRUE(tpl) << name;
        return tpl ? engine.Instantiate(*tpl) : nullptr;
    }

    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            if (releasePending) {
                engine::Input::InjectPointerUp({540, 600});
                releasePending = false;
            }
            engine.Step(kFrame);
            RecordSounds();
            for (const auto& watch : watches)
                watch();
        }
    }
    void StepSeconds(double seconds) { Step(static_cast<int>(seconds * 60 + 0.5)); }
    // Steps until `done` holds (checked after each frame); false when time ran out.
    bool StepUntil(const std::function<bool()>& done, double maxSeconds) {
        for (int i = 0; i < static_cast<int>(maxSeconds * 60); ++i) {
            if (done())
                return true;
            Step();
        }
        return done();
    }
    // A press this frame, released on the next.
    void Tap() {
        engine::Input::InjectPointerDown({540, 600});
        releasePending = true;
    }

    Corvane::GameManager& Manager() { return *Corvane::GameManager::Instance(); }
    Corvane::GameController& Controller() { return *Corvane::GameController::Instance(); }
    Corvane::TargetBehaviour* Target() { return Controller().CurrentTarget(); }
    Corvane::KnifeBehavior* Knife() { return Controller().CurrentKnife(); }
    // A stage of these records, started as the game manager starts one (without its choice).
    void StartStage(const Corvane::Target& target, const Corvane::Obstacle& layout,
                    const Corvane::Level& level) {
        Manager().SetGameState(::GameState::PLAY);
        Controller().SetupGame(target, layout, level);
    }
    // The waiting knife, once it has slid into place.
    Corvane::KnifeBehavior* WaitForKnife() {
        StepUntil(
            [&] {
                return Knife() && !Knife()->IsFire() && !engine::Tween::IsTweening(Knife()->GetSceneObject());
            },
            3);
        return Knife() && !Knife()->IsFire() ? Knife() : nullptr;
    }
    // Knives stuck in the current target.
    int Stuck() { return Target() ? static_cast<int>(Target()->HittedKnife().size()) : 0; }
    engine::SettingsStore& Store() { return engine.Settings(); }

    int CountSound(const std::string& id) const {
        int n = 0;
        for (const auto& s : sounds)
            n += s == id;
        return n;
    }

    engine::LogCapture log;
    engine::Engine engine;
    std::unique_ptr<services::FakeServices> fakes;
    engine::Scene* scene = nullptr;
    // Ids of the sounds started, in order.
    std::vector<std::string> sounds;
    // Run after every frame.
    std::vector<std::function<void()>> watches;

private:
    void AddSilentAudio() {
        const char* driver = std::getenv("SDL_AUDIODRIVER");
        std::optional<std::string> saved = driver ? std::optional<std::string>(driver) : std::nullopt;
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        engine.AddSystem<engine::AudioSystem>();
        if (saved)
            ::setenv("SDL_AUDIODRIVER", saved->c_str(), 1);
        else
            ::unsetenv("SDL_AUDIODRIVER");
    }
    void RecordSounds() {
        auto* manager = Pellmoor::SoundManager::Instance();
        if (!manager)
            return;
        for (const auto* list : {&manager->PlayingAudioSources(), &manager->LoopingAudioSources()})
            for (const auto& playing : *list) {
                engine::AudioSource* source = playing.audioSource.Get();
                if (!source)
                    continue;
                bool known = false;
                for (const auto& seen : seenSources)
                    known |= seen.Get() == source;
                if (known)
                    continue;
                seenSources.emplace_back(source);
                sounds.push_back(playing.soundInfo->id);
            }
        std::erase_if(seenSources, [](const engine::Ref<engine::AudioSource>& s) { return !s; });
    }

    std::filesystem::path root;
    std::vector<engine::Ref<engine::AudioSource>> seenSources;
    bool releasePending = false;
};

}  // namespace gameplay_test
