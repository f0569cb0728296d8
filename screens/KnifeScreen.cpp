/*
 * Builds the knife grid from the catalogue and keeps a large display in step with the knife picked
 * from it. Show leads to UpdateUI, which copies the catalogue, fills one pooled cell per knife and
 * ends in DisplayKnife with the knife in use. A press on a cell comes back through OnItemSelected,
 * which moves the outline and calls DisplayKnife again. DisplayKnife stores the knife in
 * selectedKnife, and the unlock and use buttons act on that copy, then call DisplayKnife once more
 * so that labels, buttons and locked look follow the new state. Initialize has to run before the
 * first UpdateUI, because it creates the pool.
 */
#include "screens/KnifeScreen.h"

#include <climits>
#include <string>

#include "economy/InventoryManager.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/tween/Tween.h"
#include "engine/ui/UIButton.h"
#include "engine/ui/UIImage.h"
#include "engine/ui/UILayout.h"
#include "engine/ui/UIMask.h"
#include "engine/ui/UIRect.h"
#include "engine/ui/UIScrollView.h"
#include "engine/ui/UIText.h"
#include "framework/Motion.h"
#include "framework/ScreenManager.h"
#include "gameplay/GameManager.h"
#include "screens/ButtonBinding.h"
#include "screens/KnifeItemView.h"
#include "screens/PopupSupport.h"
#include "services/AdService.h"
#include "services/Services.h"

namespace Corvane {

ENGINE_REGISTER_COMPONENT(KnifeScreen);

namespace {
// No knife has this id: clears the selected outline of every cell.
constexpr int kNoKnife = INT_MIN;
// One leg of the turn: 360 degrees in 10 seconds is an even 36 degrees a second, after which the
// yoyo loop turns back the same way.
constexpr float kRaysTurnDegrees = 360;
constexpr float kRaysTurnSeconds = 10;
constexpr float kPulseScale = 1.2f;
constexpr float kPulseSeconds = 2;
constexpr int kAppleCoins = 500;

// Switches the button's whole scene object, so an inactive button disappears; the interactable
// flag used in DisplayKnife only stops it taking presses. A button the layout leaves unset is
// skipped.
void SetActive(const engine::Ref<engine::Button>& button, bool active) {
    if (button)
        button->GetSceneObject()->SetActive(active);
}
}  // namespace

engine::Image* KnifeScreen::ImgKnifeDisplay() const {
    return imgKnifeDisplay.Get();
}

void KnifeScreen::SetImgKnifeDisplay(engine::Image* image) {
    imgKnifeDisplay = image;
}

void KnifeScreen::Initialize() {
    // UpdateUI takes its cells from this pool and refuses to run without it. Emplacing replaces a
    // pool from an earlier call, so the list of cells is emptied along with it.
    knifeItemPool.emplace(itemViewTemplate, 1, itemContainer.Get());
    knifeItems.clear();
    BindButton(*this, btnUnlockKnife, "btnUnlockKnife", &KnifeScreen::OnUnlockKnifeButtonClicked);
    BindButton(*this, btnUseKnife, "btnUseKnife", &KnifeScreen::OnUseKnifeButtonClicked);
    BindButton(*this, btnBack, "btnBack", &KnifeScreen::OnBackButtonClicked);
}

void KnifeScreen::Show(bool back, bool immediate) {
    ScreenLayout::Show(back, immediate);
    // An immediate show stops here: the grid is not rebuilt, the display keeps what it had and the
    // banner is not touched.
    if (immediate)
        return;
    UpdateUI();
    services::Services::Ads().HideBanner();
}

void KnifeScreen::Hide(bool back, bool immediate) {
    ScreenLayout::Hide(back, immediate);
    // The tweens of the display loop without end, so leaving the screen has to ask for them to
    // stop.
    AnimateDisplay(false);
}

void KnifeScreen::UpdateUI() {
    if (!knifeItemPool) {
        engine::Log::Error("KnifeScreen: the grid is shown before the screen was initialised");
        return;
    }
    // The old cells go back first, so that the loop below can be handed the same ones again
    // instead of adding a second set to the grid.
    knifeItemPool->ReturnAllObjectsToPool();
    knifeItems.clear();
    GameManager* manager = GameManager::Instance();
    if (!manager) {
        engine::Log::Error("KnifeScreen: no game manager, so no knife catalogue to show");
        return;
    }
    // Has to be filled before DisplayKnife runs, which takes both numbers of the unlocked counter
    // from this list.
    knives = manager->GetAllKnives();
    engine::Ref<KnifeScreen> self(this);
    for (const Knife& knife : knives) {
        KnifeItemView* cell = knifeItemPool->GetObject<KnifeItemView>();
        if (!cell) {
            engine::Log::Error("KnifeScreen: the cell template '" + itemViewTemplate.Name() +
                               "' has no KnifeItemView; the grid stays empty");
            knifeItemPool->ReturnAllObjectsToPool();
            knifeItems.clear();
            break;
        }
        // Catalogue order on screen, whatever order the pool hands cells out in.
        cell->GetTransform()->SetAsLastSibling();
        cell->Setup(knife);
        // A reused cell may still show the outline of an earlier selection. After a rebuild no
        // cell is outlined, although the display shows the knife in use; the outline first appears
        // when the player picks a cell.
        cell->SetSelected(kNoKnife);
        cell->SetData(knife);
        // A reused cell still has the listener of the previous rebuild. Left in place, it would
        // make one press run OnItemSelected twice after the second rebuild, three times after the
        // third.
        cell->OnListItemClicked.RemoveAllListeners();
        // The callback holds a Ref and tests it, so a press that arrives after the screen is gone
        // does nothing.
        cell->OnListItemClicked.AddListener([self](int index, const std::any& data) {
            if (self)
                self->OnItemSelected(index, data);
        });
        knifeItems.emplace_back(cell);
    }
    // Runs for an empty or abandoned grid too, so the panel does not keep the scroll offset of the
    // cells that were there before.
    ShowGridFromTheTop();
    if (knives.empty())
        return;
    const Knife* active = manager->GetActiveKnife();
    if (!active) {
        engine::Log::Warning("KnifeScreen: the knife in use (" + std::to_string(manager->ActiveKnifeId()) +
                             ") is not in the catalogue; showing the first knife");
        // front() needs at least one knife, which the empty check above ensures.
        active = &knives.front();
    }
    DisplayKnife(*active);
}

// The order matters: leftover scrolling is stopped first, then the content gets its new height,
// and only then is the position set. It is a fraction of the scrollable height, so set before the
// rebuild it would be measured against the old one. Without a scroll view or content nothing
// happens.
void KnifeScreen::ShowGridFromTheTop() {
    engine::ScrollView* scroll = gridScroll.Get();
    auto* content = scroll ? scroll->content.Get() : nullptr;
    if (!content)
        return;
    scroll->StopMovement();
    // The grid's height follows its cells, which have just changed.
    engine::LayoutGroup::RebuildNow(*content);
    scroll->SetVerticalNormalizedPosition(1);
}

// Redraws everything that depends on the selected knife, reading ownership and use afresh each
// time. Callers therefore change the inventory or the knife in use first and call this last.
void KnifeScreen::DisplayKnife(const Knife& data) {
    selectedKnife = data;
    const InventoryManager* inventory = InventoryManager::Instance();
    const GameManager* manager = GameManager::Instance();
    // Without an inventory the knife counts as not owned and gets the locked look.
    const bool owned = inventory && inventory->HasKnife(data.Id());
    const bool inUse = manager && manager->ActiveKnifeId() == data.Id();

    if (textItemPrice)
        textItemPrice->SetText(std::to_string(data.CoinPrice()));
    if (imgKnifeDisplay)
        imgKnifeDisplay->sprite = data.Image();
    if (textKnifeCounter) {
        // Counted over the same list that gives the total: with 3 of 12 catalogue knives unlocked
        // the text is "3/12".
        const int unlocked = inventory ? inventory->UnlockedKnifeCount(knives) : 0;
        textKnifeCounter->SetText(std::to_string(unlocked) + "/" + std::to_string(knives.size()));
    }
    if (textUseItem)
        textUseItem->SetText(inUse ? inUseLabel : useLabel);
    // The knife in use cannot be chosen again: its button reads as done.
    if (btnUseKnife)
        btnUseKnife->interactable = !inUse;

    // The mask cuts the dark fill to the knife's shape. It is switched together with the fill, so
    // an owned knife shows its plain picture.
    engine::Mask* mask = imgKnifeDisplay ? imgKnifeDisplay->GetComponent<engine::Mask>() : nullptr;
    if (owned) {
        SetActive(btnUnlockKnife, false);
        SetActive(btnUseKnife, true);
        if (mask)
            mask->SetEnabled(false);
        if (imgMaskedKnife)
            imgMaskedKnife->GetSceneObject()->SetActive(false);
        AnimateDisplay(true);
    } else {
        if (mask)
            mask->SetEnabled(true);
        if (imgMaskedKnife)
            imgMaskedKnife->GetSceneObject()->SetActive(true);
        SetActive(btnUnlockKnife, true);
        SetActive(btnUseKnife, false);
        AnimateDisplay(false);
    }
}

void KnifeScreen::OnItemSelected(int /*index*/, const std::any& data) {
    // The pointer form of any_cast gives null for a wrong or empty payload, where the value form
    // would throw.
    const Knife* picked = std::any_cast<Knife>(&data);
    if (!picked) {
        engine::Log::Error("KnifeScreen: a selected cell carries no knife");
        return;
    }
    // A copy: the cell's data may be replaced while the display shows it.
    const Knife knife = *picked;
    // Each cell gets the picked id and compares it with its own, so the previous outline goes out
    // in the same pass that lights the new one.
    for (const auto& cell : knifeItems)
        if (cell)
            cell->SetSelected(knife.Id());
    PlaySound("select_item_locked");
    DisplayKnife(knife);
}

void KnifeScreen::OnUnlockKnifeButtonClicked() {
    InventoryManager* inventory = InventoryManager::Instance();
    if (!selectedKnife || !inventory)
        return;
    const Knife knife = *selectedKnife;
    // Having exactly the price is enough: at a price of 250, 250 coins buy the knife and 249 open
    // the notice.
    if (inventory->Coin() < knife.CoinPrice()) {
        engine::Ref<KnifeScreen> self(this);
        ShowPopup("message", {notEnoughCoinsNotice},
                  [self](bool cancelled, const Pellmoor::PopupData& outData) {
                      if (self)
                          self->OnMessagePopupClosed(cancelled, outData);
                  });
        return;
    }
    PlaySound("select_item_confirm");
    // Coins spent and knife unlocked in one write: a kill can never take one without the other.
    if (!inventory->BuyKnife(knife.Id(), knife.CoinPrice(), true)) {
        engine::Log::Error("KnifeScreen: knife " + std::to_string(knife.Id()) + " could not be bought for " +
                           std::to_string(knife.CoinPrice()) + " coins");
        return;
    }
    // Only the bought knife's cell changes. Without a full rebuild the grid keeps its scroll
    // position and the selected outline.
    for (const auto& cell : knifeItems)
        if (cell && cell->KnifeId() == knife.Id())
            cell->SetLocked(false);
    // The knife is now owned, so this swaps the unlock button for the use button. Buying does not
    // put the knife into play; that takes a press on use.
    DisplayKnife(knife);
}

void KnifeScreen::OnMessagePopupClosed(bool /*cancelled*/, const Pellmoor::PopupData& /*outData*/) {
    ShowPopup("free_gift");
}

void KnifeScreen::OnUseKnifeButtonClicked() {
    GameManager* manager = GameManager::Instance();
    const InventoryManager* inventory = InventoryManager::Instance();
    if (!selectedKnife || !manager)
        return;
    const Knife knife = *selectedKnife;
    if (manager->ActiveKnifeId() == knife.Id())
        return;
    // The use button only shows for an owned knife; a locked one is never put into play.
    if (!inventory || !inventory->HasKnife(knife.Id()))
        return;
    // Set before DisplayKnife, which compares this id with the selected knife to choose the label
    // and disable the button.
    manager->SetActiveKnifeId(knife.Id());
    for (const auto& cell : knifeItems)
        if (cell)
            cell->SetActiveKnife(knife.Id());
    DisplayKnife(knife);
}

void KnifeScreen::OnBackButtonClicked() {
    PlaySound("button_click");
    if (auto* screens = Pellmoor::ScreenManager::Instance())
        screens->Back();
}

void KnifeScreen::AddApple() {
    if (InventoryManager* inventory = InventoryManager::Instance())
        inventory->AddCoins(kAppleCoins, true);
}

// Null when no display image is set; AnimateDisplay then leaves the pulse out and still turns the
// rays.
engine::SceneObject* KnifeScreen::DisplayObject() const {
    return imgKnifeDisplay ? imgKnifeDisplay->GetSceneObject() : nullptr;
}

void KnifeScreen::AnimateDisplay(bool animate) {
    engine::SceneObject* display = DisplayObject();
    auto killAll = [&] {
        if (sunrays1)
            engine::Tween::Kill(sunrays1);
        if (sunrays2)
            engine::Tween::Kill(sunrays2);
        if (display)
            engine::Tween::Kill(display);
    };
    // Endless motion would only run faster if shortened: with reduced motion it holds still.
    if (!animate || Pellmoor::Motion::IsReduced()) {
        if (sunrays1 && engine::Tween::IsTweening(sunrays1))
            killAll();
        return;
    }
    // Already turning and pulsing (one unlocked knife picked after another): left running, so
    // endless tweens never pile up and the pulse does not jump back to its start.
    const bool running = (!sunrays1 || engine::Tween::IsTweening(sunrays1)) &&
                         (!sunrays2 || engine::Tween::IsTweening(sunrays2)) &&
                         (!display || engine::Tween::IsTweening(display));
    // With none of the three objects set, the condition above is true for lack of anything to
    // test, hence the second half. If only some of them are tweening, all are stopped and started
    // again together, so they stay in step.
    if (running && (sunrays1 || sunrays2 || display))
        return;
    killAll();
    if (sunrays1)
        engine::Tween::RotateZ(sunrays1, kRaysTurnDegrees, kRaysTurnSeconds)
            .SetRelative()
            .SetEase(engine::Ease::Linear)
            .SetLoops(-1, engine::LoopType::Yoyo);
    if (sunrays2)
        engine::Tween::RotateZ(sunrays2, -kRaysTurnDegrees, kRaysTurnSeconds)
            .SetRelative()
            .SetEase(engine::Ease::Linear)
            .SetLoops(-1, engine::LoopType::Yoyo);
    // The fixed start of 1 matters after a kill in mid-pulse: stopped at 1.1, the display would
    // otherwise swing between 1.1 and 1.2 instead of 1 and 1.2.
    if (display)
        engine::Tween::Scale(display, {kPulseScale, kPulseScale, kPulseScale}, kPulseSeconds)
            .From(engine::Vec3{1, 1, 1})
            .SetEase(engine::Ease::InOutSine)
            .SetLoops(-1, engine::LoopType::Yoyo);
}

// Covers the references and texts set from outside. The catalogue copy, the cells and the
// selection are left out, since UpdateUI makes them anew.
void KnifeScreen::VisitFields(engine::FieldVisitor& v) {
    ScreenLayout::VisitFields(v);
    v.Field("itemViewTemplate", itemViewTemplate);
    v.Field("itemContainer", itemContainer);
    v.Field("gridScroll", gridScroll);
    v.Field("textKnifeCounter", textKnifeCounter);
    v.Field("textItemPrice", textItemPrice);
    v.Field("textUseItem", textUseItem);
    v.Field("useLabel", useLabel);
    v.Field("inUseLabel", inUseLabel);
    v.Field("notEnoughCoinsNotice", notEnoughCoinsNotice);
    v.Field("btnUnlockKnife", btnUnlockKnife);
    v.Field("btnUseKnife", btnUseKnife);
    v.Field("btnBack", btnBack);
    v.Field("imgKnifeDisplay", imgKnifeDisplay);
    v.Field("imgMaskedKnife", imgMaskedKnife);
    v.Field("sunrays1", sunrays1);
    v.Field("sunrays2", sunrays2);
}

}  // namespace Corvane
