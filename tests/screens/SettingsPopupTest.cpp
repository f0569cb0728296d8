// The settings popup: its switches store their values at once, and the values are what the
// switches, the sounds and the game screen show after a restart of the game.

#include <functional>

#include "engine/ui/UIImage.h"
#include "framework/SoundManager.h"
#include "framework/ToggleSlider.h"
#include "screens/SettingsPopup.h"
#include "tests/screens/MainSceneFixture.h"

namespace screens_test {

namespace {
const std::string kSoundToggle = "UI/Popups/SettingsPopup/Panel/Sound/Toggle";
const std::string kHandToggle = "UI/Popups/SettingsPopup/Panel/LeftHand/Toggle";
const engine::Vec2 kLeftHalf{0.2f, 0.5f};
const engine::Vec2 kRightHalf{0.8f, 0.5f};
}  // namespace

TEST_F(MainSceneTest, SwitchesStoreTheirValuesAndSurviveARestart) {
    Launch();
    Press(kHome + "Settings");
    StepSeconds(0.4);
    // These pointers belong to the first launch; after the second one the switches are looked up
    // again.
    auto* sound = Get<Pellmoor::ToggleSlider>(kSoundToggle);
    auto* hand = Get<Pellmoor::ToggleSlider>(kHandToggle);
    EXPECT_TRUE(sound->IsOn());
    EXPECT_FALSE(hand->IsOn());
    // Opening changed nothing stored.
    EXPECT_FALSE(Store().HasKey("left_hand") && Store().GetInt("left_hand") != 0);

    // Sound starts on and left hand off, so one tap on each flips both: 0 and 1 are expected in
    // the store. The default of -1 matches neither, so a key that was never written fails too.
    TapAt(kSoundToggle, kLeftHalf);
    TapAt(kHandToggle, kRightHalf);
    EXPECT_EQ(Store().GetInt("_set_sound", -1), 0);
    EXPECT_EQ(Store().GetInt("left_hand", -1), 1);
    EXPECT_FALSE(Pellmoor::SoundManager::Instance()->IsSoundEffectsOn());
    Press("UI/Popups/SettingsPopup/Panel/Close");
    StepSeconds(0.5);
    EXPECT_FALSE(Find(kSettings)->ActiveSelf());
    PlayFromHome();
    // The indicator's side shows that the setting reaches the game screen: x is 450 with left hand
    // on and -450 with it off, as the end of the test checks.
    EXPECT_EQ(Find(kGame + "KnifeIndicator")->GetTransform()->LocalPosition().x, 450);

    Launch();
    // Checked before the settings popup opens, so the values must come from the start of the game
    // and not from the switches.
    EXPECT_FALSE(Pellmoor::SoundManager::Instance()->IsSoundEffectsOn());
    EXPECT_TRUE(Manager().LeftHand());
    Press(kHome + "Settings");
    StepSeconds(0.4);
    EXPECT_FALSE(Get<Pellmoor::ToggleSlider>(kSoundToggle)->IsOn());
    EXPECT_TRUE(Get<Pellmoor::ToggleSlider>(kHandToggle)->IsOn());
    EXPECT_EQ(Store().GetInt("_set_sound", -1), 0) << "the switches' first frame must not reset them";
    EXPECT_EQ(Store().GetInt("left_hand", -1), 1);

    // And back.
    TapAt(kHandToggle, kRightHalf);
    // The same right half that turned the switch on earlier now turns it off: a tap flips the
    // value and does not pick a side.
    EXPECT_EQ(Store().GetInt("left_hand", -1), 0);
    // Leaves the popup by Back this time, where the first pass used its Close button.
    Back();
    StepSeconds(0.5);
    PlayFromHome();
    EXPECT_EQ(Find(kGame + "KnifeIndicator")->GetTransform()->LocalPosition().x, -450);
}

// Wherever a tap lands on a switch, the knob included, it flips the setting; the sound row's
// icon shows whether sounds are on.
TEST_F(MainSceneTest, EveryTapOnASwitchFlipsItAndTheSoundIconShowsTheState) {
    Launch();
    Press(kHome + "Settings");
    StepSeconds(0.4);
    auto* icon = Get<engine::Image>("UI/Popups/SettingsPopup/Panel/Sound/Icon");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->sprite.Name(), "icon_sound_on");
    // Both helpers work out the screen point when called. The knob's place has to be read afresh
    // for each tap, as it may have moved with the switch.
    const auto knob = [&] { return ScreenPointOf(Find(kSoundToggle + "/Area/Handle")); };
    const auto half = [&](float x) { return ScreenPointOf(Find(kSoundToggle), {x, 0.5f}); };
    // Each spot comes twice in a row, so it is tapped once with the sound on and once with it off.
    // The six flips end where they began, on.
    const struct {
        const char* where;
        std::function<engine::Vec2()> at;
    } taps[] = {
        {"knob", knob},
        {"knob", knob},
        {"left half", [&] { return half(0.2f); }},
        {"left half", [&] { return half(0.2f); }},
        {"right half", [&] { return half(0.8f); }},
        {"right half", [&] { return half(0.8f); }},
    };
    bool on = true;
    for (const auto& tap : taps) {
        SCOPED_TRACE(std::string(tap.where) + (on ? ", on" : ", off"));
        const engine::Vec2 at = tap.at();
        // The step between press and release gives the game a frame with the pointer down; the 0.3
        // s after it let the switch settle before the next point is taken.
        engine::Input::InjectPointerDown(at);
        Step();
        engine::Input::InjectPointerUp(at);
        StepSeconds(0.3);
        on = !on;
        EXPECT_EQ(Get<Pellmoor::ToggleSlider>(kSoundToggle)->IsOn(), on);
        EXPECT_EQ(Store().GetInt("_set_sound", -1), on ? 1 : 0);
        EXPECT_EQ(Pellmoor::SoundManager::Instance()->IsSoundEffectsOn(), on);
        EXPECT_EQ(icon->sprite.Name(), on ? "icon_sound_on" : "icon_sound_off");
    }

    // Stored off, the icon says so when the popup first opens.
    TapAt(kSoundToggle, kLeftHalf);
    // If this tap had not stored 0, the relaunch below would not be testing the icon's off state.
    ASSERT_EQ(Store().GetInt("_set_sound", -1), 0);
    Launch();
    Press(kHome + "Settings");
    StepSeconds(0.4);
    EXPECT_EQ(Get<engine::Image>("UI/Popups/SettingsPopup/Panel/Sound/Icon")->sprite.Name(),
              "icon_sound_off");
}

TEST_F(MainSceneTest, RateOpensTheStorePageAndCloses) {
    Launch();
    Press(kHome + "Settings");
    StepSeconds(0.4);
    Press("UI/Popups/SettingsPopup/Panel/RateUs");
    // Must hold before openedUrls[0] is read. The address is compared with the popup's own appUrl,
    // so the test needs no copy of it.
    ASSERT_EQ(run->fakes.host->openedUrls.size(), 1u);
    EXPECT_EQ(run->fakes.host->openedUrls[0], Get<Corvane::SettingsPopup>(kSettings)->appUrl);
    EXPECT_FALSE(IsOpen(kSettings));
}

}  // namespace screens_test
