#include "economy/Utilities.h"

#include "engine/ui/UICanvas.h"
#include "engine/ui/UIRect.h"

namespace Pellmoor {

engine::Vec2 Utilities::SwitchToRect(const engine::UIRect* from, const engine::UIRect* to) {
    if (!from || !to)
        return {0, 0};
    // A rectangle's local origin is its pivot, so the two corner-plus-pivot offsets below come
    // to zero; they keep the meaning explicit (the pivot of one, relative to the pivot of the
    // other).
    engine::Vec2 p = engine::UIRect::WorldToScreenPoint(engine::UICanvas::CameraOf(from), from->Position());
    const engine::RectF fromRect = from->Rect();
    p += {fromRect.x + fromRect.width * from->Pivot().x, fromRect.y + fromRect.height * from->Pivot().y};

    engine::Vec2 q;
    if (!to->ScreenPointToLocal(p, engine::UICanvas::CameraOf(to), q))
        return {0, 0};
    const engine::RectF toRect = to->Rect();
    return q -
           engine::Vec2{toRect.x + toRect.width * to->Pivot().x, toRect.y + toRect.height * to->Pivot().y};
}

engine::Vec2 Utilities::AnchoredPositionFor(const engine::UIRect* rect, engine::Vec2 point) {
    if (!rect)
        return point;
    const auto* parent = dynamic_cast<const engine::UIRect*>(rect->Parent());
    if (!parent)
        return point;
    // The anchored position is measured from the anchors' reference point (between the two
    // anchors, at the rectangle's pivot), in the parent's local space.
    const engine::RectF area = parent->Rect();
    const engine::Vec2 low = engine::RectPointAt(area, rect->AnchorMin());
    const engine::Vec2 high = engine::RectPointAt(area, rect->AnchorMax());
    const engine::Vec2 pivot = rect->Pivot();
    const engine::Vec2 reference{low.x + (high.x - low.x) * pivot.x, low.y + (high.y - low.y) * pivot.y};
    return point - reference;
}

void Utilities::CoverRect(engine::UIRect* rect, const engine::UIRect* over, engine::UIRect* newParent) {
    if (!rect || !over)
        return;
    if (newParent)
        rect->SetParent(newParent, false);
    rect->SetLocalScale(over->LocalScale());
    // Reference units are the same across one canvas tree, so the size carries over as it is.
    rect->SetSize(over->Size());
    const engine::RectF area = over->Rect();
    const engine::Vec2 pivotOver{area.x + area.width * rect->Pivot().x,
                                 area.y + area.height * rect->Pivot().y};
    rect->SetPosition(over->TransformPoint(engine::Vec3(pivotOver)));
}

}  // namespace Pellmoor
