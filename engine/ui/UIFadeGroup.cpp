/*
 * Combines the fade groups from an object up to its root into one state, which starts opaque with
 * input on.
 */
#include "engine/ui/UIFadeGroup.h"

#include <algorithm>

#include "engine/core/Registry.h"
#include "engine/core/SceneObject.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(FadeGroup);

void FadeGroup::VisitFields(FieldVisitor& v) {
    v.Field("alpha", alpha, Range(0, 1));
    v.Field("interactable", interactable);
    v.Field("blocksInput", blocksInput);
}

void FadeGroup::SetAlpha(float value) {
    alpha = std::clamp(value, 0.0f, 1.0f);
}

void FadeGroup::State::Apply(const FadeGroup& group) {
    if (!group.Enabled())
        return;
    // Two nested groups at 0.5 give 0.25. The flags can only turn false, so the order of the walk
    // doesn't matter.
    alpha *= group.alpha;
    interactable = interactable && group.interactable;
    blocksInput = blocksInput && group.blocksInput;
}

FadeGroup::State FadeGroup::Of(const Transform& transform) {
    State state;
    for (const Transform* t = &transform; t; t = t->Parent()) {
        // Groups being destroyed are left out here, disabled ones in Apply.
        for (const auto& c : t->GetSceneObject()->Components())
            if (auto* group = dynamic_cast<const FadeGroup*>(c.get()); group && !group->IsDestroying())
                state.Apply(*group);
    }
    return state;
}

}  // namespace engine
