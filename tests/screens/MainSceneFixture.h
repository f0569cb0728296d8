#pragma once

// The real main scene, headless: the game's engine systems, scripted services, the shipped
// content and a settings file of the test's own. Tests press the real buttons through pointer
// events at their place on the screen, and play stages with the test player.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/content/Assets.h"
#include "engine/audio/Audio.h"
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
#include "engine/ui/UIEvents.h"
#include "engine/ui/UIGraphic.h"
#include "engine/ui/UIRect.h"
#include "engine/ui/UISystem.h"
#include "engine/ui/UIText.h"
#include "framework/Popup.h"
#include "framework/PopupManager.h"
#include "framework/ScreenManager.h"
#include "gameplay/GameManager.h"
#include "gameplay/TestPlayer.h"
#include "services/FakeServices.h"

namespace screens_test {

constexpr float kFrame = 1 / 60.0f;

// One run of the game over the main scene; a second run over the same settings file is a
// restart of the game.
struct GameRun {
    // Off-screen pictures at the phone window's size.
    static engine::RendererOptions PhoneWindow() {
        engine::RendererOptions options;
        options.width = 540;
        options.height = 960;
        return options;
    }

    // With a renderer, frames are drawn off-screen as `pictures` says (for pictures).
    explicit GameRun(const std::string& settingsFile, bool withRenderer = false,
                     const engine::RendererOptions& pictures = PhoneWindow()) {
        if (withRenderer)
            renderer = engine.AddSystem<engine::Renderer>(pictures);
        engine.AddSystem<engine::InputSystem>();
        engine.AddSystem<engine::Physics2D>();
        engine.AddSystem<engine::TweenSystem>();
        ui = engine.AddSystem<engine::UISystem>();
        // A silent mixer whatever the environment says.
        const char* driver = std::getenv("SDL_AUDIODRIVER");
        const std::string saved = driver ? driver : "";
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        engine.AddSystem<engine::AudioSystem>();
        if (driver)
            ::setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
        else
            ::unsetenv("SDL_AUDIODRIVER");
        // The phone window's size, or the pictures': everything is laid out at 1080 × 1920 and
        // scaled to it.
        const engine::RendererOptions screen = withRenderer ? pictures : PhoneWindow();
        ui->SetScreenSize(engine::Vec2{float(screen.width), float(screen.height)});
        engine.Settings().Open(settingsFile);
    }
    ~GameRun() { engine.Settings().Close(); }

    engine::Engine engine;
    engine::Renderer* renderer = nullptr;
    engine::UISystem* ui = nullptr;
    services::FakeServices fakes{&engine};
};

class MainSceneTest : public ::testing::Test {
protected:
    MainSceneTest() {
        namespace fs = std::filesystem;
        // A parameterised test's name holds a slash.
        std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        folder = fs::path(testing::TempDir()) / ("screens-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        engine::Content::SetRoot(CORVANE_CONTENT_DIR);
        engine::Random::InitState(11);
    }
    ~MainSceneTest() override {
        run.reset();
        std::filesystem::remove_all(folder);
    }

    // Starts (or restarts) the game on the main scene; `prepare` may write stored settings and
    // script the services first.
    void Launch(const std::function<void(GameRun&)>& prepare = {}, bool withRenderer = false) {
        run.reset();
        run = std::make_unique<GameRun>((folder / "settings.db").string(), withRenderer, pictureOptions);
        if (prepare)
            prepare(*run);
        ASSERT_NE(run->engine.LoadScene(1), nullptr);
        Step(3);
    }

    engine::Engine& Engine() { return run->engine; }
    services::FakeAdService& Ads() { return *run->fakes.ads; }
    engine::SettingsStore& Store() { return run->engine.Settings(); }
    Corvane::GameManager& Manager() { return *Corvane::GameManager::Instance(); }
    Pellmoor::ScreenManager& Screens() { return *Pellmoor::ScreenManager::Instance(); }
    Pellmoor::PopupManager& Popups() { return *Pellmoor::PopupManager::Instance(); }

    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i)
            run->engine.Step(kFrame);
    }
    void StepSeconds(double seconds) { Step(static_cast<int>(seconds * 60 + 0.5)); }
    bool StepUntil(const std::function<bool()>& done, double maxSeconds) {
        for (int i = 0; i < static_cast<int>(maxSeconds * 60); ++i) {
            if (done())
                return true;
            Step();
        }
        return done();
    }

    // An object by its path of names from a root of any loaded scene ("UI/Popups/...").
    engine::SceneObject* Find(const std::string& path) {
        const std::string first = path.substr(0, path.find('/'));
        const std::string rest = path.size() > first.size() ? path.substr(first.size() + 1) : "";
        for (engine::Scene* scene : run->engine.LoadedScenes()) {
            if (engine::SceneObject* root = scene->FindRoot(first)) {
                if (rest.empty())
                    return root;
                if (engine::Transform* t = root->GetTransform()->Find(rest))
                    return t->GetSceneObject();
            }
        }
        return nullptr;
    }
    template <class T>
    T* Get(const std::string& path) {
        engine::SceneObject* object = Find(path);
        return object ? object->GetComponent<T>() : nullptr;
    }
    std::string TextOf(const std::string& path) {
        auto* text = Get<engine::Text>(path);
        return text ? text->GetText() : "<no label at " + path + ">";
    }

    // The screen point at these fractions of a widget's rectangle (the middle by default).
    engine::Vec2 ScreenPointOf(engine::SceneObject* object, engine::Vec2 fraction = {0.5f, 0.5f}) {
        auto* rect = dynamic_cast<engine::UIRect*>(object->GetTransform());
        const auto corners = rect->WorldCorners();  // bottom-left, top-left, top-right, bottom-right
        return corners[0] + (corners[3] - corners[0]) * fraction.x + (corners[1] - corners[0]) * fraction.y;
    }
    // A tap at that place of the widget at `path`, which must not be covered there.
    void TapAt(const std::string& path, engine::Vec2 fraction) {
        engine::SceneObject* object = Find(path);
        ASSERT_NE(object, nullptr) << path;
        const engine::Vec2 at = ScreenPointOf(object, fraction);
        engine::Graphic* hit = engine::UIEvents::Raycast(at);
        ASSERT_TRUE(hit && (hit->GetSceneObject() == object ||
                            hit->GetTransform()->IsChildOf(object->GetTransform())))
            << path << " is covered there";
        engine::Input::InjectPointerDown(at);
        Step();
        engine::Input::InjectPointerUp(at);
        Step();
    }

    // Presses and releases the pointer over the button at `path`, as a finger would. Fails the
    // test when the button is not there, not visible and usable, or covered by another widget.
    void Press(const std::string& path) {
        engine::SceneObject* object = Find(path);
        ASSERT_NE(object, nullptr) << path;
        auto* button = object->GetComponent<engine::Button>();
        ASSERT_NE(button, nullptr) << path << " is not a button";
        ASSERT_TRUE(object->ActiveInHierarchy()) << path << " is not shown";
        ASSERT_TRUE(button->IsInteractable()) << path << " cannot be pressed now";
        const engine::Vec2 at = ScreenPointOf(object);
        engine::Graphic* hit = engine::UIEvents::Raycast(at);
        ASSERT_NE(hit, nullptr) << path << ": nothing takes the pointer there";
        ASSERT_TRUE(hit->GetTransform()->IsChildOf(object->GetTransform()) || hit->GetSceneObject() == object)
            << path << " is covered by " << hit->GetSceneObject()->Name();
        engine::Input::InjectPointerDown(at);
        Step();
        engine::Input::InjectPointerUp(at);
        Step();
    }
    // True when the button at `path` is shown and would take a press.
    bool Usable(const std::string& path) {
        engine::SceneObject* object = Find(path);
        auto* button = object ? object->GetComponent<engine::Button>() : nullptr;
        if (!button || !object->ActiveInHierarchy() || !button->IsInteractable())
            return false;
        engine::Graphic* hit = engine::UIEvents::Raycast(ScreenPointOf(object));
        return hit &&
               (hit->GetSceneObject() == object || hit->GetTransform()->IsChildOf(object->GetTransform()));
    }
    void Back() {
        engine::Input::InjectBack();
        Step();
    }

    bool IsOpen(const std::string& popupPath) {
        auto* popup = Get<Pellmoor::Popup>(popupPath);
        return popup && popup->IsShowing();
    }
    // The open popups' object names, oldest first.
    std::vector<std::string> OpenPopups() {
        std::vector<std::string> names;
        for (const auto& p : Popups().ActivePopups())
            if (p)
                names.push_back(p->GetSceneObject()->Name());
        return names;
    }

    // Plays from the home screen through the real play button.
    void PlayFromHome() {
        Press(kHome + "Play");
        ASSERT_EQ(Screens().CurrentScreenId(), "game");
        ASSERT_TRUE(Manager().PlayOn());
    }
    // Lets the test player throw until the level-failed popup is up.
    void FailStage() {
        engine::SceneObject* player = Engine().ActiveScene()->CreateObject("TestPlayer");
        player->AddComponent<Corvane::TestPlayer>()->failOnPurpose = true;
        const bool failed = StepUntil([&] { return IsOpen(kFailed); }, 30);
        Engine().Destroy(player);
        Step();
        ASSERT_TRUE(failed) << "the stage did not fail";
    }
    // Lets the test player throw (onto free rim) until the score reaches `score`.
    void ScoreAtLeast(int score) {
        engine::SceneObject* player = Engine().ActiveScene()->CreateObject("TestPlayer");
        player->AddComponent<Corvane::TestPlayer>();
        const bool reached = StepUntil([&] { return Manager().Score() >= score; }, 30);
        Engine().Destroy(player);
        Step();
        ASSERT_TRUE(reached) << "the score did not reach " << score;
    }
    // Lets the test player clear stages until the level-bonus popup is up.
    void ClearBossStage() {
        engine::SceneObject* player = Engine().ActiveScene()->CreateObject("TestPlayer");
        player->AddComponent<Corvane::TestPlayer>();
        const bool cleared = StepUntil([&] { return IsOpen(kBonus); }, 90);
        Engine().Destroy(player);
        Step();
        ASSERT_TRUE(cleared) << "the boss stage was not cleared";
    }

    static inline const std::string kHome = "UI/Screens/HomeScreen/Safe/";
    static inline const std::string kGame = "UI/Screens/GameScreen/Safe/";
    static inline const std::string kFailed = "UI/Popups/LevelFailedPopup";
    static inline const std::string kFailedPanel = "UI/Popups/LevelFailedPopup/Panel/";
    static inline const std::string kBonus = "UI/Popups/LevelBonusPopup";
    static inline const std::string kBonusPanel = "UI/Popups/LevelBonusPopup/Panel/";
    static inline const std::string kMessage = "UI/Popups/MessagePopup";
    static inline const std::string kSettings = "UI/Popups/SettingsPopup";
    static inline const std::string kQuit = "UI/Popups/QuitPopup";
    static inline const std::string kCoinText = "UI/CoinBar/Amount";

    std::filesystem::path folder;
    // The renderer of a launch with one; the UI is laid out at its size.
    engine::RendererOptions pictureOptions = GameRun::PhoneWindow();
    std::unique_ptr<GameRun> run;
    engine::LogCapture log;
};

}  // namespace screens_test
