#pragma once

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "engine/ui/UIEvent.h"
#include "engine/ui/UIRect.h"
#include "framework/ExpandableListHandlerBase.h"
#include "framework/ExpandableListItem.h"

namespace Pellmoor {

// A recycled vertical list (as RecyclableListHandler) whose rows can be expanded, one at a
// time, to show more of their content. Rows derive from ExpandableListItem<T> and are
// stretched over their placeholders; they ask for expanding and collapsing themselves. A plain
// class held by the screen or popup that gives the data, the row template, the scroll view's
// content (laid out by a vertical layout fitting its height) and the scroll view; the data list
// is fixed for the handler's life. It neither copies nor moves.
template <class T>
class ExpandableListHandler : public ExpandableListHandlerBase {
public:
    using ListItem = ExpandableListItem<T>;

    // Told each row the pool had to make, before the row's Initialize.
    engine::UIEvent<ListItem*> OnItemCreated;

    ExpandableListHandler(std::vector<T> dataObjects, ListItem* listItemTemplate,
                          engine::UIRect* listContainer, engine::ScrollView* listScrollView,
                          float expandAnimDuration)
        : ExpandableListHandlerBase(listItemTemplate ? listItemTemplate->GetSceneObject() : nullptr,
                                    listItemTemplate ? listItemTemplate->RectT() : nullptr, listContainer,
                                    listScrollView, expandAnimDuration),
          dataObjects(std::move(dataObjects)) {}

    // Shows changed data objects in the rows already there.
    void Refresh() {
        for (int index = topItemIndex; index <= bottomItemIndex; ++index) {
            if (index < 0 || index >= ItemCount())
                continue;
            if (ListItem* row = RowOf<ListItem>(Placeholder(index))) {
                bool expanded = index == ExpandedItemIndex();
                row->SetExpanded(expanded);
                row->Setup(dataObjects[static_cast<std::size_t>(index)], expanded);
            }
        }
    }

    const std::vector<T>& DataObjects() const { return dataObjects; }
    // For changing a data object in place before Refresh(); null outside the list.
    T* DataObject(int index) {
        if (index < 0 || index >= static_cast<int>(dataObjects.size()))
            return nullptr;
        return &dataObjects[static_cast<std::size_t>(index)];
    }

protected:
    int DataCount() const override { return static_cast<int>(dataObjects.size()); }

    void AddListItem(int index, engine::UIRect* placeholder, bool addingOnTop) override {
        bool instantiated = false;
        ListItem* row = TakeRow<ListItem>(placeholder, instantiated);
        if (!row)
            return;
        SetPlaceholderSize(index, placeholder, addingOnTop);
        if (engine::UIRect* rect = row->RectT()) {
            rect->SetAnchors({0, 0}, {1, 1});
            rect->SetSizeDelta({0, 0});
            rect->SetAnchoredPosition({0, 0});
        }
        row->SetIndex(index);
        row->SetExpandableListHandler(this);
        const T& data = dataObjects[static_cast<std::size_t>(index)];
        InitializeNewRow(row, instantiated, OnItemCreated, data);
        bool expanded = index == ExpandedItemIndex();
        row->SetExpanded(expanded);
        row->Setup(data, expanded);
    }

    void RemoveListItem(engine::UIRect* placeholder) override { RemoveRow<ListItem>(placeholder); }

    void SetExpanded(engine::UIRect* placeholder, bool isExpanded) override {
        if (ListItem* row = RowOf<ListItem>(placeholder))
            row->SetExpanded(isExpanded);
    }

    void NotifyCollapsed(engine::UIRect* placeholder) override {
        if (ListItem* row = RowOf<ListItem>(placeholder))
            row->Collapsed();
    }

private:
    std::vector<T> dataObjects;
};

}  // namespace Pellmoor
