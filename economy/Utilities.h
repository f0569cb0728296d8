#pragma once

#include "engine/core/Math.h"

namespace engine {
class UIRect;
}

namespace Pellmoor {

// Small static helpers of the interface that the coin fly-ins share.
class Utilities {
public:
    // The pivot point of `from` in the local space of `to`, measured from `to`'s pivot: where a
    // coin taken out of one rectangle has to go inside another (both on overlay canvases, or
    // under the same canvas). (0, 0) when either is missing or `to` cannot be inverted.
    static engine::Vec2 SwitchToRect(const engine::UIRect* from, const engine::UIRect* to);

    // The anchored position that puts the pivot of `rect` at `point`, a point of its parent's
    // local space measured from the parent's pivot (what SwitchToRect gives). The two agree
    // only when the rectangle is anchored at the parent's pivot; this works for any anchors.
    static engine::Vec2 AnchoredPositionFor(const engine::UIRect* rect, engine::Vec2 point);

    // Puts `rect` under `newParent` so that it covers `over` exactly: same size, scale and
    // place on screen, whatever the anchors of either. A flying coin starts this way from the
    // reward that pays it.
    static void CoverRect(engine::UIRect* rect, const engine::UIRect* over, engine::UIRect* newParent);
};

}  // namespace Pellmoor
