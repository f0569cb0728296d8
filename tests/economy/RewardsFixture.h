#pragma once

// The game's main scene for the coin and reward screens: tests tap the real widgets at their
// screen points, set the clock and script the advertising service.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "economy/CurrencyBar.h"
#include "economy/DailyRewardPopup.h"
#include "economy/FreeGiftPopup.h"
#include "economy/InventoryManager.h"
#include "economy/ItemGrantedPopup.h"
#include "economy/RewardManager.h"
#include "engine/content/Assets.h"
#include "engine/core/Clock.h"
#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/core/Log.h"
#include "engine/physics/Physics2D.h"
#include "engine/core/Random.h"
#include "engine/render/Renderer.h"
#include "engine/store/SettingsStore.h"
#include "engine/tween/Tween.h"
#include "engine/ui/UIButton.h"
#include "engine/ui/UIFadeGroup.h"
#include "engine/ui/UIImage.h"
#include "engine/ui/UIRect.h"
#include "engine/ui/UISystem.h"
#include "engine/ui/UIText.h"
#include "framework/PopupManager.h"
#include "framework/ScreenManager.h"
#include "gameplay/GameManager.h"
#include "screens/HomeScreen.h"
#include "screens/KnifeScreen.h"
#include "screens/MessagePopup.h"
#include "services/FakeServices.h"

namespace rewards_test {

using namespace engine;

inline LocalDateTime At(int year, int month, int day, int hour = 12, int minute = 0, int second = 0) {
    return {year, month, day, hour, minute, second};
}

class RewardsFixture : public ::testing::Test {
protected:
    static constexpr float kFrame = 1 / 60.0f;

    // Options read by Build.
    bool withRenderer = false;
    // A store file to open (durability tests); empty keeps the store in memory.
    std::string storePath;

    void SetUp() override {
        Content::SetRoot(CORVANE_CONTENT_DIR);
        Clock::Set(At(2025, 3, 10, 12, 0, 0));
        Random::InitState(1234);
        fakes.ads->appOpenReady = false;
        // Not a first run: the coin panel's starting coins would change every balance below.
        Store().SetInt("first_time", 1);
    }
    void TearDown() override { Clock::UseSystemClock(); }

    SettingsStore& Store() { return engine.Settings(); }

    // The main scene, as the launch scene hands over to it, with the home screen up.
    void Build() {
        if (!storePath.empty()) {
            ASSERT_TRUE(Store().Open(storePath));
            Store().SetInt("first_time", 1);
        }
        if (withRenderer) {
            RendererOptions options;
            options.offscreen = true;
            options.width = 1080;
            options.height = 1920;
            renderer = engine.AddSystem<Renderer>(options);
        }
        input = engine.AddSystem<InputSystem>();
        engine.AddSystem<Physics2D>();
        engine.AddSystem<TweenSystem>();
        ui = engine.AddSystem<UISystem>();
        if (!withRenderer)
            ui->SetScreenSize(Vec2{1080, 1920});

        ASSERT_NE(engine.LoadScene(1), nullptr);
        StepSeconds(0.5f);

        screens = Pellmoor::ScreenManager::Instance();
        popups = Pellmoor::PopupManager::Instance();
        ASSERT_TRUE(screens && popups);
        for (const auto& screen : screens->screens) {
            if (auto* knives = dynamic_cast<Corvane::KnifeScreen*>(screen.Get()))
                knifeScreen = knives;
            if (auto* home = dynamic_cast<Corvane::HomeScreen*>(screen.Get()))
                homeScreen = home;
        }
        dailyPopup = PopupOf<Corvane::DailyRewardPopup>("daily_reward");
        freeGift = PopupOf<Corvane::FreeGiftPopup>("free_gift");
        granted = PopupOf<Corvane::RewardGrantedPopup>("item_granted");
        message = PopupOf<Corvane::MessagePopup>("message");
        coinBar = engine.FindFirstObjectOfType<Corvane::CurrencyBar>();
        ASSERT_TRUE(knifeScreen && homeScreen && dailyPopup && freeGift && granted && message && coinBar);
        ASSERT_EQ(screens->CurrentScreenId(), "main");
    }

    template <class P>
    P* PopupOf(const std::string& id) const {
        for (const auto& info : popups->popupInfos)
            if (info.popupId == id)
                return dynamic_cast<P*>(info.popup.Get());
        return nullptr;
    }

    SceneObject* Spawn(const std::string& name) {
        AssetRef<Template> t = engine.GetAssets().Load<Template>(name);
        EXPECT_TRUE(t) << "template " << name;
        return t ? engine.Instantiate(*t) : nullptr;
    }

    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i)
            engine.Step(kFrame);
    }
    void StepSeconds(float seconds) { Step(static_cast<int>(seconds / kFrame + 0.5f)); }

    // The screen point at the middle of a widget (an overlay canvas's world is the screen).
    static Vec2 ScreenPoint(const SceneObject* widget) {
        auto* rect = dynamic_cast<UIRect*>(widget->GetTransform());
        if (!rect)
            return {};
        return rect->TransformPoint(Vec3(RectPointAt(rect->Rect(), {0.5f, 0.5f}))).XY();
    }
    // Presses and releases over the widget, as a finger would, and lets the tap land.
    void Tap(const SceneObject* widget) {
        ASSERT_NE(widget, nullptr);
        const Vec2 at = ScreenPoint(widget);
        Input::InjectPointerDown(at);
        Step();
        Input::InjectPointerUp(at);
        Step();
    }
    template <class C>
    void Tap(const Ref<C>& component) {
        ASSERT_TRUE(component);
        Tap(component->GetSceneObject());
    }

    // Opens a popup by id as its openers do and lets its animation settle.
    void OpenPopup(const std::string& id) {
        popups->Show(id);
        StepSeconds(0.5f);
    }
    // The home screen's knife button.
    void ShowKnives() {
        Tap(homeScreen->btnKnives);
        StepSeconds(0.5f);
        ASSERT_EQ(screens->CurrentScreenId(), "knife_screen");
    }

    // Shown and taking taps.
    static bool Live(const Ref<FadeGroup>& group) {
        return group && group->Alpha() == 1 && group->Interactable() && group->BlocksInput();
    }
    static bool IsOpen(const Pellmoor::Popup* popup) {
        return popup && popup->IsShowing() && popup->GetSceneObject()->ActiveInHierarchy();
    }
    int FlyingCoins() const {
        int flying = 0;
        for (Transform* child : coinBar->tweenContainer->Children())
            if (child->GetSceneObject()->ActiveSelf() && child->GetSceneObject()->Name() == "FlyingCoin")
                ++flying;
        return flying;
    }

    // Writes the frame as it is now when pictures are asked for (CORVANE_PICTURES_DIR).
    void Capture(const std::string& name) {
        const char* dir = std::getenv("CORVANE_PICTURES_DIR");
        if (!dir || !renderer)
            return;
        std::filesystem::create_directories(dir);
        ASSERT_TRUE(renderer->CaptureNow(std::string(dir) + "/" + name + ".png"));
    }

    LogCapture log;
    Engine engine;
    services::FakeServices fakes{&engine};
    Renderer* renderer = nullptr;
    InputSystem* input = nullptr;
    UISystem* ui = nullptr;

    Pellmoor::ScreenManager* screens = nullptr;
    Pellmoor::PopupManager* popups = nullptr;
    Corvane::HomeScreen* homeScreen = nullptr;
    Corvane::KnifeScreen* knifeScreen = nullptr;
    Corvane::CurrencyBar* coinBar = nullptr;
    Corvane::DailyRewardPopup* dailyPopup = nullptr;
    Corvane::FreeGiftPopup* freeGift = nullptr;
    Corvane::RewardGrantedPopup* granted = nullptr;
    Corvane::MessagePopup* message = nullptr;
};

}  // namespace rewards_test
