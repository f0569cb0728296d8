#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/SpriteRenderer.h"
#include "engine/ui/UIMask.h"
#include "gameplay/GameController.h"
#include "gameplay/KnifeBehavior.h"
#include "screens/KnifeItemView.h"
#include "tests/economy/RewardsFixture.h"

namespace rewards_test {
namespace {

using Corvane::GameManager;
using Corvane::KnifeItemView;

class KnifeScreenTest : public RewardsFixture {
protected:
    const std::vector<Corvane::Knife>& Catalogue() const { return GameManager::Instance()->GetAllKnives(); }
    KnifeItemView* Cell(int knifeId) const {
        for (const auto& cell : knifeScreen->KnifeItems())
            if (cell && cell->KnifeId() == knifeId)
                return cell.Get();
        return nullptr;
    }
    int PriceOf(int knifeId) const {
        for (const auto& knife : Catalogue())
            if (knife.Id() == knifeId)
                return knife.CoinPrice();
        return -1;
    }
    static bool Shown(const Ref<Image>& image) {
        return image && image->GetSceneObject()->ActiveInHierarchy();
    }
    static bool LockedLook(const KnifeItemView* cell) {
        return cell->maskKnife->Enabled() && cell->imgMaskedKnife->GetSceneObject()->ActiveSelf();
    }
    std::vector<int> CellsWith(bool (*has)(const KnifeItemView*)) const {
        std::vector<int> ids;
        for (const auto& cell : knifeScreen->KnifeItems())
            if (has(cell.Get()))
                ids.push_back(cell->KnifeId());
        return ids;
    }
    static bool InUse(const KnifeItemView* cell) {
        return cell->imgOutlineActive->GetSceneObject()->ActiveSelf();
    }
    static bool Selected(const KnifeItemView* cell) {
        return cell->imgOutlineSelected->GetSceneObject()->ActiveSelf();
    }
    bool DisplayLocked() const {
        return knifeScreen->imgKnifeDisplay->GetComponent<Mask>()->Enabled() &&
               knifeScreen->imgMaskedKnife->GetSceneObject()->ActiveSelf();
    }
    bool DisplayAnimated() const {
        return Tween::IsTweening(knifeScreen->sunrays1) && Tween::IsTweening(knifeScreen->sunrays2) &&
               Tween::IsTweening(knifeScreen->imgKnifeDisplay->GetSceneObject());
    }
    std::string Counter() const { return knifeScreen->textKnifeCounter->GetText(); }
    bool UnlockOffered() const {
        return knifeScreen->btnUnlockKnife->GetSceneObject()->ActiveInHierarchy() &&
               !knifeScreen->btnUseKnife->GetSceneObject()->ActiveInHierarchy();
    }
    int Coins() { return Store().GetInt("coin_count", 100); }
};

// The grid holds every knife of the catalogue in order with its picture; locked knives have the
// locked look, knife 1 is in use and shown large with its rays turning, nothing is selected.
TEST_F(KnifeScreenTest, GridShowsTheCatalogueWithLocksAndTheKnifeInUse) {
    Build();
    ShowKnives();
    ASSERT_EQ(knifeScreen->KnifeItems().size(), Catalogue().size());
    ASSERT_EQ(Catalogue().size(), 12u);
    Transform* grid = knifeScreen->itemContainer.Get();
    for (std::size_t i = 0; i < Catalogue().size(); ++i) {
        KnifeItemView* cell = knifeScreen->KnifeItems()[i].Get();
        EXPECT_EQ(cell->KnifeId(), Catalogue()[i].Id());
        EXPECT_EQ(cell->imgKnife->sprite.Name(), Catalogue()[i].Image().Name());
        EXPECT_EQ(cell->GetTransform()->Parent(), grid);
        EXPECT_EQ(cell->GetTransform()->SiblingIndex(), static_cast<int>(i));
    }
    EXPECT_EQ(CellsWith(LockedLook), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(CellsWith(InUse), std::vector<int>{1});
    EXPECT_TRUE(CellsWith(Selected).empty());
    EXPECT_EQ(Counter(), "1/12");
    EXPECT_EQ(knifeScreen->imgKnifeDisplay->sprite.Name(), "knife_01");
    EXPECT_EQ(knifeScreen->textUseItem->GetText(), "IN USE");
    EXPECT_FALSE(DisplayLocked());
    EXPECT_TRUE(DisplayAnimated());
    EXPECT_GT(fakes.ads->Count(services::AdRequest::HideBanner), 0);

    // Reopened: the same cells again, still twelve, no selection carried over.
    Tap(Cell(5)->GetSceneObject());
    Tap(knifeScreen->btnBack);
    StepSeconds(0.5f);
    EXPECT_EQ(screens->CurrentScreenId(), "main");
    EXPECT_FALSE(Tween::IsTweening(knifeScreen->sunrays1));
    ShowKnives();
    EXPECT_EQ(knifeScreen->KnifeItems().size(), 12u);
    EXPECT_TRUE(CellsWith(Selected).empty());
    int cells = 0;
    for (Transform* child : grid->Children())
        cells += child->GetSceneObject()->ActiveSelf() ? 1 : 0;
    EXPECT_EQ(cells, 12);
}

// A balance of exactly the price buys the knife: 0 coins left, the counter one up, the cell and
// the display unlocked, the use button offered.
TEST_F(KnifeScreenTest, ExactPriceBuysTheKnife) {
    Build();
    Store().SetInt("coin_count", PriceOf(2));
    ShowKnives();
    Tap(Cell(2)->GetSceneObject());
    EXPECT_EQ(CellsWith(Selected), std::vector<int>{2});
    EXPECT_TRUE(DisplayLocked());
    EXPECT_TRUE(UnlockOffered());
    EXPECT_FALSE(DisplayAnimated());
    EXPECT_EQ(knifeScreen->textItemPrice->GetText(), std::to_string(PriceOf(2)));

    Tap(knifeScreen->btnUnlockKnife);
    EXPECT_EQ(Coins(), 0);
    EXPECT_EQ(Store().GetInt("knife_2", 0), 1);
    EXPECT_EQ(Counter(), "2/12");
    EXPECT_FALSE(LockedLook(Cell(2)));
    EXPECT_FALSE(DisplayLocked());
    EXPECT_FALSE(UnlockOffered());
    EXPECT_EQ(knifeScreen->textUseItem->GetText(), "USE");
    EXPECT_TRUE(DisplayAnimated());
    EXPECT_EQ(coinBar->textNumber->GetText(), "0");
}

// One coin short: "Not Enough Coins", and when it is closed the free gift; nothing is spent.
TEST_F(KnifeScreenTest, OneCoinShortLeadsToTheFreeGift) {
    Build();
    Store().SetInt("coin_count", PriceOf(3) - 1);
    ShowKnives();
    Tap(Cell(3)->GetSceneObject());
    Tap(knifeScreen->btnUnlockKnife);
    StepSeconds(0.5f);
    ASSERT_TRUE(IsOpen(message));
    EXPECT_EQ(message->textMessage->GetText(), "Not Enough Coins");
    EXPECT_FALSE(IsOpen(freeGift));
    Tap(message->btnOK);
    StepSeconds(0.5f);
    EXPECT_TRUE(IsOpen(freeGift));
    EXPECT_EQ(Coins(), PriceOf(3) - 1);
    EXPECT_FALSE(Store().HasKey("knife_3"));
    EXPECT_TRUE(LockedLook(Cell(3)));
    EXPECT_EQ(Counter(), "1/12");
}

// Using another unlocked knife moves the in-use outline, stores the choice and puts the knife
// into play; pressing use on the knife in use changes nothing.
TEST_F(KnifeScreenTest, UsingAnotherKnifeMovesTheOutlineAndArmsIt) {
    Store().SetInt("knife_7", 1);
    Build();
    ShowKnives();
    EXPECT_EQ(Counter(), "2/12");
    Tap(knifeScreen->btnUseKnife);  // knife 1, already in use
    EXPECT_EQ(Store().GetInt("km_active_knife", 1), 1);
    EXPECT_EQ(CellsWith(InUse), std::vector<int>{1});

    Tap(Cell(7)->GetSceneObject());
    EXPECT_EQ(knifeScreen->textUseItem->GetText(), "USE");
    EXPECT_FALSE(UnlockOffered());
    Tap(knifeScreen->btnUseKnife);
    EXPECT_EQ(Store().GetInt("km_active_knife"), 7);
    EXPECT_EQ(CellsWith(InUse), std::vector<int>{7});
    EXPECT_EQ(knifeScreen->textUseItem->GetText(), "IN USE");

    // A locked knife is never put into play, whatever calls the handler.
    Tap(Cell(9)->GetSceneObject());
    knifeScreen->OnUseKnifeButtonClicked();
    EXPECT_EQ(Store().GetInt("km_active_knife"), 7);

    Tap(knifeScreen->btnBack);
    StepSeconds(0.5f);
    EXPECT_EQ(homeScreen->imgActiveKnife->sprite.Name(), "knife_07");
    Tap(homeScreen->btnPlay);
    StepSeconds(0.5f);
    auto* knife = Corvane::GameController::Instance()->CurrentKnife();
    ASSERT_NE(knife, nullptr);
    EXPECT_EQ(knife->GetSpriteRenderer()->sprite.Name(), "knife_07");
    // The stage's objects go before the scenes do (the play field lives on in the persistent
    // scene, the objects it made in this one).
    GameManager::Instance()->QuitGame();
    StepSeconds(2);
}

// However often unlocked knives are tapped, one tween runs on each of the rays and the display;
// a locked knife and leaving the screen stop them.
TEST_F(KnifeScreenTest, DisplayAnimationsStayBounded) {
    Store().SetInt("knife_4", 1);
    Build();
    ShowKnives();
    auto* tweens = engine.GetSystem<TweenSystem>();
    const std::size_t base = tweens->ActiveCount();
    for (int i = 0; i < 20; ++i)
        Tap(Cell(i % 2 ? 4 : 1)->GetSceneObject());
    EXPECT_TRUE(DisplayAnimated());
    EXPECT_EQ(tweens->ActiveCount(), base);
    Tap(Cell(6)->GetSceneObject());
    EXPECT_FALSE(Tween::IsTweening(knifeScreen->sunrays1));
    EXPECT_FALSE(Tween::IsTweening(knifeScreen->imgKnifeDisplay->GetSceneObject()));
    EXPECT_EQ(tweens->ActiveCount(), base - 3);
    Tap(Cell(4)->GetSceneObject());
    EXPECT_EQ(tweens->ActiveCount(), base);
}

// Pictures of the collection for the art review (only with CORVANE_PICTURES_DIR).
TEST_F(KnifeScreenTest, Pictures) {
    if (!std::getenv("CORVANE_PICTURES_DIR"))
        GTEST_SKIP() << "set CORVANE_PICTURES_DIR to write the pictures";
    for (int id : {2, 3, 5})
        Store().SetInt("knife_" + std::to_string(id), 1);
    Store().SetInt("km_active_knife", 3);
    Store().SetInt("coin_count", 740);
    withRenderer = true;
    Build();
    ShowKnives();
    StepSeconds(1.2f);
    Capture("knife_screen_in_use");
    Tap(Cell(8)->GetSceneObject());
    StepSeconds(1.2f);
    Capture("knife_screen_locked_selected");
    Tap(Cell(5)->GetSceneObject());
    StepSeconds(1.2f);
    Capture("knife_screen_owned_selected");
}

}  // namespace
}  // namespace rewards_test
