/*
 * Finds widgets on the screen and judges whether a tap there would reach them. Usable asks
 * CentreOnScreen for the point and then casts a ray at it, so both agree on where the finger goes.
 */
#include "app/autoplay/Common.h"

#include "engine/ui/UIButton.h"
#include "engine/ui/UICanvas.h"
#include "engine/ui/UIEvents.h"
#include "engine/ui/UIFadeGroup.h"
#include "engine/ui/UIGraphic.h"
#include "engine/ui/UIRect.h"
#include "services/LocalAdService.h"
#include "services/Services.h"

namespace autoplay {

std::optional<engine::Vec2> CentreOnScreen(const engine::Component& widget) {
    const auto* rect = dynamic_cast<const engine::UIRect*>(widget.GetTransform());
    if (!rect)
        return std::nullopt;
    // Corners 0 and 2 are opposite, so their mean is the centre: (10, 20) and (110, 60) give (60,
    // 40).
    const auto corners = rect->WorldCorners();
    const engine::Vec2 centre = (corners[0] + corners[2]) * 0.5f;
    return engine::UIRect::WorldToScreenPoint(engine::UICanvas::CameraOf(rect), {centre.x, centre.y, 0});
}

bool Usable(const engine::Button* button) {
    if (!button || !button->GetSceneObject()->ActiveInHierarchy() || !button->IsInteractable())
        return false;
    const engine::FadeGroup::State state = engine::FadeGroup::Of(*button->GetTransform());
    if (state.alpha < 0.99f || !state.blocksInput)
        return false;
    const std::optional<engine::Vec2> at = CentreOnScreen(*button);
    if (!at)
        return false;
    const engine::Graphic* hit = engine::UIEvents::Raycast(*at);
    // The ray may hit a child graphic of the button, such as a label, which counts as the button.
    return hit && (hit->GetSceneObject() == button->GetSceneObject() ||
                   hit->GetTransform()->IsChildOf(button->GetTransform()));
}

services::LocalAdService* LocalAds() {
    return dynamic_cast<services::LocalAdService*>(&services::Services::Ads());
}

}  // namespace autoplay
