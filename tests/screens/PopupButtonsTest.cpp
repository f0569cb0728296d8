// Every button of the popups answers with the click sound, and every picture subject of
// --show opens with the data its popup needs.

#include <functional>

#include "engine/audio/AudioSource.h"
#include "framework/SoundManager.h"
#include "screens/ShowForPicture.h"
#include "tests/screens/MainSceneFixture.h"

namespace screens_test {

// Declared ahead because ButtonCase::open takes a reference to the fixture, while the fixture
// itself derives from WithParamInterface<ButtonCase> and so needs ButtonCase complete.
class PopupButtonTest;

namespace {

// One row of the button table: the suffix of the test's name, the steps that bring the popup up
// after Launch, and the scene path of the button to press.
struct ButtonCase {
    const char* name;
    std::function<void(PopupButtonTest&)> open;
    const char* button;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures
// instead of the raw bytes of the struct.
void PrintTo(const ButtonCase& c, std::ostream* os) {
    *os << c.name;
}

// A playing entry counts only when it has both its sound info and an audio source; the null check
// on soundInfo must come before its id is read.
bool ClickPlaying() {
    for (const auto& sound : Pellmoor::SoundManager::Instance()->PlayingAudioSources())
        if (sound.soundInfo && sound.soundInfo->id == "button_click" && sound.audioSource)
            return true;
    return false;
}

}  // namespace

class PopupButtonTest : public MainSceneTest, public ::testing::WithParamInterface<ButtonCase> {
public:
    // Shows the popup through the popup manager, with no button pressed on the way, then gives it
    // half a second to open.
    void OpenPopup(const char* id, const Pellmoor::PopupData& data = {}) {
        Popups().Show(id, data);
        StepSeconds(0.5);
    }
    // Back during play is what raises the quit popup here, so its two buttons are tested in the
    // state a player meets them.
    void PauseInPlay() {
        PlayFromHome();
        Back();
        StepSeconds(0.5);
    }
    // The boss bonus with its buttons revealed.
    void OpenBonus() {
        Manager().QuitGame();
        Popups().Show("level_bonus");
        StepSeconds(4);
    }
};

TEST_P(PopupButtonTest, PressPlaysTheClick) {
    const ButtonCase& c = GetParam();
    Launch([](GameRun& r) { r.engine.Settings().SetInt("coin_count", 1000); });
    c.open(*this);
    StepSeconds(0.5);  // whatever opened it has stopped clicking
    // Without this check a click left over from opening the popup would let a silent button pass.
    ASSERT_FALSE(ClickPlaying());
    // Nothing steps the game between the press and the check, so the click has to be playing by
    // the time Press returns.
    Press(c.button);
    EXPECT_TRUE(ClickPlaying()) << c.button << " made no click";
}

// Each row is a test of its own with its own Launch, so a popup with two buttons is opened anew
// for each and one press can't disturb the next. Names must be unique and hold only letters,
// digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(
    Buttons, PopupButtonTest,
    ::testing::Values(
        ButtonCase{"MessageOK", [](PopupButtonTest& t) { t.OpenPopup("message", {std::string("Hello")}); },
                   "UI/Popups/MessagePopup/Panel/OK"},
        ButtonCase{"QuitResume", [](PopupButtonTest& t) { t.PauseInPlay(); },
                   "UI/Popups/QuitPopup/Panel/Resume"},
        ButtonCase{"QuitQuit", [](PopupButtonTest& t) { t.PauseInPlay(); }, "UI/Popups/QuitPopup/Panel/Quit"},
        ButtonCase{"FreeGiftClaim", [](PopupButtonTest& t) { t.OpenPopup("free_gift"); },
                   "UI/Popups/FreeGiftPopup/Body/ClaimButton"},
        ButtonCase{"ItemGrantedClaim", [](PopupButtonTest& t) { t.OpenPopup("item_granted", {80}); },
                   "UI/Popups/ItemGrantedPopup/Body/ClaimButton"},
        ButtonCase{"DailyRewardClaim", [](PopupButtonTest& t) { t.OpenPopup("daily_reward"); },
                   "UI/Popups/DailyRewardPopup/Body/CollectButton"},
        ButtonCase{"BonusDouble", [](PopupButtonTest& t) { t.OpenBonus(); },
                   "UI/Popups/LevelBonusPopup/Panel/Double/DoubleButton"},
        ButtonCase{"BonusContinue", [](PopupButtonTest& t) { t.OpenBonus(); },
                   "UI/Popups/LevelBonusPopup/Panel/Continue/ContinueButton"},
        ButtonCase{"SettingsClose", [](PopupButtonTest& t) { t.OpenPopup("settings"); },
                   "UI/Popups/SettingsPopup/Panel/Close"},
        ButtonCase{"SettingsRate", [](PopupButtonTest& t) { t.OpenPopup("settings"); },
                   "UI/Popups/SettingsPopup/Panel/RateUs"},
        ButtonCase{"DailyRewardClose", [](PopupButtonTest& t) { t.OpenPopup("daily_reward"); },
                   "UI/Popups/DailyRewardPopup/Body/CloseButton"}),
    [](const auto& info) { return std::string(info.param.name); });

class PictureSubjectTest : public MainSceneTest, public ::testing::WithParamInterface<std::string> {};

// What a --show picture opens is whole: no error on the way, the subject up, and the popups
// that are given data show it.
TEST_P(PictureSubjectTest, OpensWithItsSampleDataAndNoError) {
    const std::string& name = GetParam();
    Launch();
    // A subject that can't be opened ends the test here, before the checks below read a scene that
    // was never set up.
    ASSERT_TRUE(Corvane::ShowForPicture(name));
    StepSeconds(4);
    // The count states the expectation; the loop after it adds the text of each error to the
    // report.
    EXPECT_EQ(log.CountOf(engine::LogLevel::Error), 0);
    for (const auto& line : log.Lines())
        if (line.level == engine::LogLevel::Error)
            ADD_FAILURE() << line.text;
    const std::string screen = Screens().CurrentScreenId();
    // These three subjects are screens, not popups. Only "home" differs from its screen id, which
    // is "main". The early return is needed because the popup checks below would fail with no
    // popup up.
    if (name == "home" || name == "game" || name == "knife_screen") {
        EXPECT_EQ(screen, name == "home" ? "main" : name);
        EXPECT_TRUE(Popups().ActivePopups().empty());
        return;
    }
    // Has to be an ASSERT: with an empty list, back() on the next line would be undefined.
    ASSERT_EQ(Popups().ActivePopups().size(), 1u) << name;
    const Pellmoor::Popup* popup = Popups().ActivePopups().back().Get();
    EXPECT_TRUE(popup->IsShowing());
    // An empty text or "0" would mean the popup opened without its amount.
    if (name == "item_granted") {
        const std::string amount = TextOf("UI/Popups/ItemGrantedPopup/Body/Amount/Text");
        EXPECT_FALSE(amount.empty() || amount == "0") << "no amount: " << amount;
    }
    if (name == "message") {
        EXPECT_EQ(TextOf("UI/Popups/MessagePopup/Panel/Message"), "Not Enough Coins");
    }
}

// The subjects come from PictureNames(), so a name added there is tested without a change here.
// Each name also serves as the test's name and must keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Subjects, PictureSubjectTest, ::testing::ValuesIn(Corvane::PictureNames()),
                         [](const auto& info) { return info.param; });

}  // namespace screens_test
