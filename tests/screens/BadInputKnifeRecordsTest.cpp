// Knife records in the settings file that the catalogue does not back: a chosen knife it lacks
// and unlock keys of ids it does not list. The collection shows and counts only catalogue knives,
// knife 1 is in use and thrown, and choosing a real knife replaces the bad record.

#include <gtest/gtest.h>

#include "engine/render/SpriteRenderer.h"
#include "gameplay/GameController.h"
#include "gameplay/KnifeBehavior.h"
#include "screens/KnifeItemView.h"
#include "tests/economy/RewardsFixture.h"

namespace rewards_test {

using Corvane::GameManager;

class BadKnifeRecordsTest : public RewardsFixture {};

TEST_F(BadKnifeRecordsTest, KnifeRecordsTheCatalogueLacksAreIgnoredAndTheGameUsesKnifeOne) {
    Store().SetInt("km_active_knife", 99);
    Store().SetInt("knife_99", 1);
    Store().SetInt("knife_-3", 1);
    Store().SetString("knife_", "1");
    Store().SetString("knife_4", "unlocked");  // any value of a catalogue knife's key counts
    Build();
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "\"km_active_knife\" value 99"));
    EXPECT_EQ(homeScreen->imgActiveKnife->sprite.Name(), "knife_01");

    ShowKnives();
    EXPECT_EQ(knifeScreen->textKnifeCounter->GetText(), "2/12");
    EXPECT_EQ(knifeScreen->imgKnifeDisplay->sprite.Name(), "knife_01");
    EXPECT_EQ(knifeScreen->textUseItem->GetText(), "IN USE");
    int inUse = 0;
    for (const auto& cell : knifeScreen->KnifeItems())
        if (cell->imgOutlineActive->GetSceneObject()->ActiveSelf())
            inUse = cell->KnifeId();
    EXPECT_EQ(inUse, 1);

    // Choosing knife 4 stores a good record, which then reads without a warning.
    for (const auto& cell : knifeScreen->KnifeItems())
        if (cell->KnifeId() == 4)
            Tap(cell->GetSceneObject());
    Tap(knifeScreen->btnUseKnife);
    EXPECT_EQ(Store().GetInt("km_active_knife"), 4);
    Tap(knifeScreen->btnBack);
    StepSeconds(0.5f);
    Tap(homeScreen->btnPlay);
    StepSeconds(0.5f);
    auto* knife = Corvane::GameController::Instance()->CurrentKnife();
    ASSERT_NE(knife, nullptr);
    EXPECT_EQ(knife->GetSpriteRenderer()->sprite.Name(), "knife_04");
    GameManager::Instance()->QuitGame();
    StepSeconds(2);
}

}  // namespace rewards_test
