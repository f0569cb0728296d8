#pragma once

#include "engine/core/Component.h"
#include "engine/ui/UIRect.h"
#include "framework/ExpandableListHandlerBase.h"
#include "framework/WeakHandle.h"

namespace Pellmoor {

// The row type of the expandable lists: a row that can grow to show more of its content and
// shrink back, asking its handler through Expand and Collapse. The handler sets the index, the
// handler itself and the expanded flag, and tells the row when it is made (Initialize), shown
// or refreshed (Setup), done collapsing (Collapsed) and back in the pool (Removed); rows
// override what they need, the base does nothing. A row whose handler has gone ignores Expand
// and Collapse.
template <class T>
class ExpandableListItem : public engine::Component {
public:
    // The data index the row shows.
    int Index() const { return index; }
    void SetIndex(int value) { index = value; }
    // The owning handler; null once that handler has gone.
    ExpandableListHandlerBase* ExpandableListHandler() const { return handler.Get(); }
    void SetExpandableListHandler(ExpandableListHandlerBase* value) {
        handler = value ? value->Handle() : nullptr;
    }
    // The row is the expanded one.
    bool IsExpanded() const { return isExpanded; }
    void SetExpanded(bool value) { isExpanded = value; }
    engine::UIRect* RectT() const { return dynamic_cast<engine::UIRect*>(GetTransform()); }

    // Once per new copy.
    virtual void Initialize(T /*dataObject*/) {}
    // Every time the row is shown or refreshed.
    virtual void Setup(T /*dataObject*/, bool /*isExpanded*/) {}
    // When its collapse animation has ended.
    virtual void Collapsed() {}
    // After the row went back to the pool.
    virtual void Removed() {}

    // Grows the row by `extraHeight` over the collapsed height (collapsing any other row).
    void Expand(float extraHeight) {
        if (ExpandableListHandlerBase* owner = handler.Get())
            owner->ExpandListItem(index, extraHeight);
    }
    void Collapse() {
        if (ExpandableListHandlerBase* owner = handler.Get())
            owner->CollapseListItem(index, false);
    }

private:
    int index = 0;
    WeakHandle<ExpandableListHandlerBase> handler;
    bool isExpanded = false;
};

}  // namespace Pellmoor
