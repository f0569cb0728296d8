#pragma once

#include <any>
#include <functional>
#include <utility>

#include "engine/core/Object.h"
#include "engine/ui/UIEvent.h"
#include "framework/UIComponent.h"

namespace engine {
class Button;
}

namespace Pellmoor {

// A list row that reports a press on its button with its index in the list and the data it
// shows. The button (on the row's own object) is wired once, on the first frame; the callback
// is read at click time, so it may be set later. Rows of the recycling lists derive from it.
class ClickableListItem : public UIComponent {
public:
    // Told (index, data) of every click on the row's button.
    engine::UIEvent<int, const std::any&> OnListItemClicked;

    int Index() const { return index; }
    void SetIndex(int value) { index = value; }
    const std::any& Data() const { return data; }
    void SetData(std::any value) { data = std::move(value); }

protected:
    // Subclasses that add their own first-frame work call this first.
    void Start() override;

private:
    engine::Button* UIButton();
    void OnButtonClicked();

    engine::Ref<engine::Button> uiButton;
    int index = 0;
    std::any data;
};

}  // namespace Pellmoor
