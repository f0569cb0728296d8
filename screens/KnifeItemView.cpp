/*
 * Shows one knife of the collection as a tile with its picture, a locked look and two separate
 * outlines, one for the selected knife and one for the active one. Setup fills the tile and stores
 * the knife's id, which the two outline setters then compare with the id they are given, so it has
 * to run before them.
 */
#include "screens/KnifeItemView.h"

#include "economy/InventoryManager.h"
#include "engine/core/Fields.h"
#include "engine/core/Registry.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/UIImage.h"
#include "engine/ui/UIMask.h"
#include "gameplay/GameManager.h"

namespace Corvane {

ENGINE_REGISTER_COMPONENT(KnifeItemView);

void KnifeItemView::Initialize(const Knife& /*dataObject*/) {}

void KnifeItemView::Removed() {}

void KnifeItemView::Setup(const Knife& data) {
    if (imgKnife)
        imgKnife->sprite = data.Image();
    const InventoryManager* inventory = InventoryManager::Instance();
    // Without an inventory the knife counts as locked.
    SetLocked(!(inventory && inventory->HasKnife(data.Id())));
    // Stored before the active outline is set, because that comparison uses it. The selected
    // outline is not touched here and keeps its state until SetSelected.
    knifeId = data.Id();
    const GameManager* manager = GameManager::Instance();
    if (imgOutlineActive)
        imgOutlineActive->GetSceneObject()->SetActive(manager && manager->ActiveKnifeId() == knifeId);
}

void KnifeItemView::SetLocked(bool locked) {
    if (maskKnife)
        maskKnife->SetEnabled(locked);
    if (imgMaskedKnife)
        imgMaskedKnife->GetSceneObject()->SetActive(locked);
    if (goLockBadge)
        goLockBadge->SetActive(locked);
}

// A matching id turns the outline on and any other turns it off.
void KnifeItemView::SetSelected(int itemId) {
    if (imgOutlineSelected)
        imgOutlineSelected->GetSceneObject()->SetActive(itemId == knifeId);
}

void KnifeItemView::SetActiveKnife(int itemId) {
    if (imgOutlineActive)
        imgOutlineActive->GetSceneObject()->SetActive(itemId == knifeId);
}

void KnifeItemView::VisitFields(engine::FieldVisitor& v) {
    v.Field("imgBackground", imgBackground);
    v.Field("imgKnife", imgKnife);
    v.Field("imgOutlineActive", imgOutlineActive);
    v.Field("imgOutlineSelected", imgOutlineSelected);
    v.Field("maskKnife", maskKnife);
    v.Field("imgMaskedKnife", imgMaskedKnife);
    v.Field("goLockBadge", goLockBadge);
}

}  // namespace Corvane
