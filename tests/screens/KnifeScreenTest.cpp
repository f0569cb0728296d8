#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/render/SpriteRenderer.h"
#include "engine/ui/UIEvents.h"
#include "engine/ui/UIGraphic.h"
#include "engine/ui/UIMask.h"
#include "engine/ui/UIScrollView.h"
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

// The screen-space box of a widget, and the part of it that lies inside another box.
struct Box {
    float x0, y0, x1, y1;
    bool Inside(const Box& outer) const {
        const float slack = 0.5f;
        return x0 >= outer.x0 - slack && y0 >= outer.y0 - slack && x1 <= outer.x1 + slack &&
               y1 <= outer.y1 + slack;
    }
    Box Clip(const Box& by) const {
        return {std::max(x0, by.x0), std::max(y0, by.y0), std::min(x1, by.x1), std::min(y1, by.y1)};
    }
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
};
Box BoxOf(const SceneObject* widget) {
    const auto corners = dynamic_cast<UIRect*>(widget->GetTransform())->WorldCorners();
    Box b{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const Vec2& c : corners)
        b = {std::min(b.x0, c.x), std::min(b.y0, c.y), std::max(b.x1, c.x), std::max(b.y1, c.y)};
    return b;
}

// A catalogue of any length lays out in the grid's panel: what does not fit scrolls inside it,
// clipped at its edges, and never covers the buttons above it.
class KnifeGridTest : public KnifeScreenTest, public ::testing::WithParamInterface<int> {
protected:
    // The shipped content with a knife catalogue of `count` knives (the twelve pictures in turn).
    void UseCatalogueOf(int count) {
        namespace fs = std::filesystem;
        folder = fs::path(testing::TempDir()) /
                 ("knife-grid-" + std::to_string(::getpid()) + "-" + std::to_string(count));
        fs::remove_all(folder);
        const fs::path shipped = CORVANE_CONTENT_DIR;
        fs::create_directories(folder / "data");
        for (const auto& entry : fs::directory_iterator(shipped))
            if (entry.path().filename() != "data")
                fs::create_directory_symlink(entry.path(), folder / entry.path().filename());
        for (const auto& entry : fs::directory_iterator(shipped / "data"))
            if (entry.path().filename() != "KnifeData.json")
                fs::create_symlink(entry.path(), folder / "data" / entry.path().filename());
        std::string knives;
        for (int id = 1; id <= count; ++id) {
            char line[160];
            std::snprintf(line, sizeof line,
                          "%s{\"_id\": %d, \"_image\": \"knife_%02d\", \"_coinPrice\": %d}",
                          id > 1 ? ",\n" : "", id, (id - 1) % 12 + 1, id == 1 ? 0 : 100 * id);
            knives += line;
        }
        std::ofstream(folder / "data/KnifeData.json")
            << "{\"type\": \"KnifeData\", \"fields\": {\"_knives\": [\n"
            << knives << "\n]}}\n";
        Content::SetRoot(folder.string());
    }
    void TearDown() override {
        KnifeScreenTest::TearDown();
        std::filesystem::remove_all(folder);
    }
    void DragUp(Vec2 from, float distance) {
        Input::InjectPointerDown(from);
        Step();
        for (int i = 1; i <= 12; ++i) {
            Input::InjectPointerMove(from + Vec2{0, distance * i / 12});
            Step();
        }
        Input::InjectPointerUp(from + Vec2{0, distance});
        StepSeconds(2);
    }
    SceneObject* Panel() const { return knifeScreen->GetTransform()->Find("GridPanel")->GetSceneObject(); }
    // What the cells show through: the mask over the grid, else the panel.
    Box View() const {
        const Mask* clip = knifeScreen->itemContainer->GetSceneObject()->GetComponentInParent<Mask>();
        return BoxOf(clip ? clip->GetSceneObject() : Panel());
    }
    // Every cell shows only inside the panel, and the use button above it stays uncovered.
    void ExpectCellsInsideThePanel() {
        const Box panel = BoxOf(Panel());
        const Box view = View();
        EXPECT_TRUE(view.Inside(panel));
        const bool clipped = knifeScreen->itemContainer->GetSceneObject()->GetComponentInParent<Mask>();
        for (const auto& cell : knifeScreen->KnifeItems()) {
            const Box box = BoxOf(cell->GetSceneObject());
            const Box shown = clipped ? box.Clip(view) : box;
            if (!shown.Empty()) {
                EXPECT_TRUE(shown.Inside(panel)) << "knife " << cell->KnifeId() << " shows outside the panel";
            }
        }
        const Vec2 use = ScreenPoint(knifeScreen->btnUseKnife->GetSceneObject());
        const Graphic* hit = UIEvents::Raycast(use);
        ASSERT_NE(hit, nullptr);
        EXPECT_TRUE(hit->GetTransform()->IsChildOf(knifeScreen->btnUseKnife->GetTransform()));
    }

    std::filesystem::path folder;
};

TEST_P(KnifeGridTest, EveryKnifeHasACellInsideThePanelAndTheLastIsReachedByScrolling) {
    const int count = GetParam();
    UseCatalogueOf(count);
    Build();
    ShowKnives();
    ASSERT_EQ(knifeScreen->KnifeItems().size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(knifeScreen->KnifeItems()[static_cast<std::size_t>(i)]->KnifeId(), i + 1);
    EXPECT_EQ(Counter(), "1/" + std::to_string(count));
    ExpectCellsInsideThePanel();

    // Pulled up as far as it goes, the grid shows its last row.
    DragUp(ScreenPoint(Panel()), 3000);
    ExpectCellsInsideThePanel();
    KnifeItemView* last = Cell(count);
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(BoxOf(last->GetSceneObject()).Inside(View()));
    Tap(last->GetSceneObject());
    ASSERT_TRUE(knifeScreen->SelectedKnife());
    EXPECT_EQ(knifeScreen->SelectedKnife()->Id(), count);

    // Shown again, the grid starts from its top row.
    Tap(knifeScreen->btnBack);
    StepSeconds(0.5f);
    ShowKnives();
    EXPECT_TRUE(BoxOf(Cell(1)->GetSceneObject()).Inside(View()));
    EXPECT_EQ(log.CountOf(LogLevel::Error), 0);
}

INSTANTIATE_TEST_SUITE_P(Catalogues, KnifeGridTest, ::testing::Values(12, 13, 30),
                         [](const auto& info) { return std::to_string(info.param) + "Knives"; });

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
