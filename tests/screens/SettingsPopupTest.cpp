// The settings popup: its switches store their values at once, and the values are what the
// switches, the sounds and the game screen show after a restart of the game.

#include "framework/SoundManager.h"
#include "framework/ToggleSlider.h"
#include "screens/SettingsPopup.h"
#include "tests/screens/MainSceneFixture.h"

namespace screens_test {

namespace {
const std::string kSoundToggle = "UI/Popups/SettingsPopup/Panel/Sound/Toggle";
const std::string kHandToggle = "UI/Popups/SettingsPopup/Panel/LeftHand/Toggle";
// Each half of a switch has its own meaning: the left half turns it off and the right half turns
// it on. A tap at x 0.2 takes the sound from on to a stored 0, and one at x 0.8 takes the left
// hand from off to a stored 1.
const engine::Vec2 kLeftHalf{0.2f, 0.5f};
const engine::Vec2 kRightHalf{0.8f, 0.5f};
}  // namespace

TEST_F(MainSceneTest, SwitchesStoreTheirValuesAndSurviveARestart) {
    Launch();
    Press(kHome + "Settings");
    StepSeconds(0.4);
    auto* sound = Get<Pellmoor::ToggleSlider>(kSoundToggle);
    auto* hand = Get<Pellmoor::ToggleSlider>(kHandToggle);
    EXPECT_TRUE(sound->IsOn());
    EXPECT_FALSE(hand->IsOn());
    // Opening changed nothing stored.
    EXPECT_FALSE(Store().HasKey("left_hand") && Store().GetInt("left_hand") != 0);

    TapAt(kSoundToggle, kLeftHalf);
    TapAt(kHandToggle, kRightHalf);
    // The fallback of -1 tells a missing key from a stored 0, so a switch that wrote nothing fails
    // here.
    EXPECT_EQ(Store().GetInt("_set_sound", -1), 0);
    EXPECT_EQ(Store().GetInt("left_hand", -1), 1);
    EXPECT_FALSE(Pellmoor::SoundManager::Instance()->IsSoundEffectsOn());
    Press("UI/Popups/SettingsPopup/Panel/Close");
    StepSeconds(0.5);
    EXPECT_FALSE(Find(kSettings)->ActiveSelf());
    PlayFromHome();
    // With the left hand on, the indicator sits at x 450; the same check at the end of the test
    // expects -450 with it off.
    EXPECT_EQ(Find(kGame + "KnifeIndicator")->GetTransform()->LocalPosition().x, 450);

    // The second launch stands for the restart. It relies on the stored values outliving the first
    // run, so nothing may clear them in between.
    Launch();
    EXPECT_FALSE(Pellmoor::SoundManager::Instance()->IsSoundEffectsOn());
    EXPECT_TRUE(Manager().LeftHand());
    Press(kHome + "Settings");
    StepSeconds(0.4);
    EXPECT_FALSE(Get<Pellmoor::ToggleSlider>(kSoundToggle)->IsOn());
    EXPECT_TRUE(Get<Pellmoor::ToggleSlider>(kHandToggle)->IsOn());
    EXPECT_EQ(Store().GetInt("_set_sound", -1), 0) << "the switches' first frame must not reset them";
    EXPECT_EQ(Store().GetInt("left_hand", -1), 1);

    // And back, a tap on the matching half changes nothing.
    TapAt(kHandToggle, kRightHalf);
    EXPECT_EQ(Store().GetInt("left_hand", -1), 1);
    TapAt(kHandToggle, kLeftHalf);
    EXPECT_EQ(Store().GetInt("left_hand", -1), 0);
    // The popup gets half a second to close before the game is started from the home screen.
    Back();
    StepSeconds(0.5);
    PlayFromHome();
    EXPECT_EQ(Find(kGame + "KnifeIndicator")->GetTransform()->LocalPosition().x, -450);
}

TEST_F(MainSceneTest, RateOpensTheStorePageAndCloses) {
    Launch();
    Press(kHome + "Settings");
    StepSeconds(0.4);
    Press("UI/Popups/SettingsPopup/Panel/RateUs");
    // A fatal check, because the next line reads element 0 of this list.
    ASSERT_EQ(run->fakes.host->openedUrls.size(), 1u);
    EXPECT_EQ(run->fakes.host->openedUrls[0], Get<Corvane::SettingsPopup>(kSettings)->appUrl);
    EXPECT_FALSE(IsOpen(kSettings));
}

}  // namespace screens_test
