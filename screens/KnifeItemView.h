#pragma once

#include "engine/core/Object.h"
#include "framework/RecyclableListItem.h"
#include "gameplay/LevelRecords.h"

namespace engine {
class Image;
class Mask;
class SceneObject;
}  // namespace engine

namespace Corvane {

// One cell of the knife collection grid: the knife's picture, drawn with the locked look (a
// dark fill cut to the knife's shape by a mask, and a padlock) while the knife is locked, an
// outline for the knife in use and one for the cell the player selected. The collection screen
// takes cells from its pool and gives each its knife; a press on the cell reports the knife.
class KnifeItemView : public Pellmoor::RecyclableListItem<const Knife&> {
public:
    // Not changed by code.
    engine::Ref<engine::Image> imgBackground;
    engine::Ref<engine::Image> imgKnife;
    engine::Ref<engine::Image> imgOutlineActive;
    engine::Ref<engine::Image> imgOutlineSelected;
    // On the knife picture; on for a locked knife.
    engine::Ref<engine::Mask> maskKnife;
    // The locked look, drawn through the mask.
    engine::Ref<engine::Image> imgMaskedKnife;
    // Optional padlock badge, shown with the locked look (outside the mask, so it is not cut).
    engine::Ref<engine::SceneObject> goLockBadge;

    int KnifeId() const { return knifeId; }

    void Initialize(const Knife& dataObject) override;
    void Setup(const Knife& data) override;
    void Removed() override;

    // The selected outline shows exactly on the cell of this id.
    void SetSelected(int itemId);
    // The in-use outline shows exactly on the cell of this id.
    void SetActiveKnife(int itemId);
    void SetLocked(bool locked);

    void VisitFields(engine::FieldVisitor& v) override;

private:
    int knifeId = 0;
};

}  // namespace Corvane
