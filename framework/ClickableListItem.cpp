/*
 * Subscribes once to the Button on its own object and turns each click into a callback carrying
 * the row's index and data.
 */
#include "framework/ClickableListItem.h"

#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/UIButton.h"

namespace Pellmoor {

ENGINE_REGISTER_COMPONENT(ClickableListItem);

engine::Button* ClickableListItem::UIButton() {
    if (!uiButton)
        uiButton = GetComponent<engine::Button>();
    return uiButton.Get();
}

void ClickableListItem::Start() {
    engine::Button* button = UIButton();
    if (!button) {
        engine::Log::Error("[ClickableListItem] There is no Button component on this SceneObject.");
        return;
    }
    // The button can outlive this component on the same object.
    engine::Ref<ClickableListItem> self(this);
    button->AddListener([self] {
        if (self)
            self->OnButtonClicked();
    });
}

void ClickableListItem::OnButtonClicked() {
    if (OnListItemClicked.HasListeners()) {
        // Both values are read at click time, so a reused row needs no new listener: after
        // SetIndex(7) the next click reports 7, whatever the index was when Start ran.
        OnListItemClicked.Invoke(index, data);
        return;
    }
    engine::Log::Warning("[ClickableListItem] OnListItemClicked has not been set on object " +
                         GetSceneObject()->Name());
}

}  // namespace Pellmoor
