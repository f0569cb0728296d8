#pragma once

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "framework/ExpandableListItem.h"
#include "framework/RecyclableListHandler.h"
#include "framework/UIAnimation.h"

namespace Pellmoor {

class RoutineRunner;

// The expanding part of the expandable lists, whatever they show. At most one row is expanded;
// expanding a row collapses the one that was. Every height change is animated on the row's
// placeholder, and meanwhile the content scrolls so that the row ends in the middle of the
// viewport (or with its top at the viewport's top when it is taller than the viewport), never
// past the content's end nor above its top. During an animation the scroll view stands still
// and disabled, and the window of rows is brought up to date at the end of every frame.
class ExpandableListHandlerBase : public ListHandlerBase {
public:
    ~ExpandableListHandlerBase() override;

    // Call once after construction: a placeholder per data object, the content at the top,
    // rows for what the viewport shows.
    void Setup();
    // Back to the top with no row expanded; an animation still running is cut short.
    void Reset();

    // Grows the row at `index` to the collapsed height plus `extraHeight`. Ignored while an
    // animation runs.
    void ExpandListItem(int index, float extraHeight);
    // Shrinks the expanded row back; ignored for any other row or while an animation runs.
    // `isExpandingNewItem` is for ExpandListItem, which then scrolls and waits for both.
    void CollapseListItem(int index, bool isExpandingNewItem);

    // −1 when none.
    int ExpandedItemIndex() const { return expandedItemIndex; }
    // The height of the expanded row's placeholder.
    float ExpandedHeight() const { return expandedHeight; }
    // Seconds of every height and scroll animation.
    float ExpandAnimDuration() const { return expandAnimDuration; }
    bool IsExpandingOrCollapsing() const { return isExpandingOrCollapsing; }
    void SetIsExpandingOrCollapsing(bool value) { isExpandingOrCollapsing = value; }

protected:
    ExpandableListHandlerBase(engine::SceneObject* templateObject, engine::UIRect* templateRect,
                              engine::UIRect* listContainer, engine::ScrollView* listScrollView,
                              float expandAnimDuration);

    virtual int DataCount() const = 0;
    // The row in the placeholder, if any, is told it is (not) the expanded one.
    virtual void SetExpanded(engine::UIRect* placeholder, bool isExpanded) = 0;
    // The row in the placeholder, if any, is told its collapse has ended.
    virtual void NotifyCollapsed(engine::UIRect* placeholder) = 0;

    int ItemCount() const override { return std::min(PlaceholderCount(), DataCount()); }
    // Gives a placeholder whose row comes into view its height (expanded or not); one that
    // comes in at the top moves the content by the change, so the rows on screen stay put.
    void SetPlaceholderSize(int index, engine::UIRect* placeholder, bool addingOnTop);

private:
    void CreateListItemPlaceholders();
    void ScrollToMiddle(engine::UIRect* placeholder, float height, int index);
    void PlayAnimation(UIAnimation* anim);
    // Stops and disables the scroll view until `anim` ends.
    void HoldScrollViewUntil(UIAnimation* anim);
    void FinishAnimation();
    void StartKeepingWindowCurrent();
    engine::Routine UpdateListWhileAnimating();
    // Stops the animations and routines this handler started, without their end steps.
    void CancelAnimations();

    float expandAnimDuration;
    // −1 from the start rather than a row index, so nothing collapses before Setup.
    int expandedItemIndex = -1;
    float expandedHeight = 0;
    bool isExpandingOrCollapsing = false;
    bool placeholdersCreated = false;
    std::vector<engine::Ref<UIAnimation>> animations;
    std::vector<engine::Ref<RoutineRunner>> runners;
};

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
    Callback<ListItem*> OnItemCreated;

    ExpandableListHandler(std::vector<T> dataObjects, ListItem* listItemTemplate,
                          engine::UIRect* listContainer, engine::ScrollView* listScrollView,
                          float expandAnimDuration)
        : ExpandableListHandlerBase(listItemTemplate ? listItemTemplate->GetSceneObject() : nullptr,
                                    listItemTemplate ? listItemTemplate->RectT() : nullptr, listContainer,
                                    listScrollView, expandAnimDuration),
          dataObjects(std::move(dataObjects)) {}

    ~ExpandableListHandler() override {
        // The rows stay in the scene; they must not call back into a handler that is gone.
        for (const auto& marker : listItemPool->PoolObjects())
            if (PoolObject* poolObject = marker.Get())
                if (ListItem* row = poolObject->GetComponent<ListItem>();
                    row && row->ExpandableListHandler() == this)
                    row->SetExpandableListHandler(nullptr);
    }

    // Shows changed data objects in the rows already there.
    void Refresh() {
        for (int index = topItemIndex; index <= bottomItemIndex; ++index) {
            if (index < 0 || index >= ItemCount())
                continue;
            if (ListItem* row = RowOf(Placeholder(index))) {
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
        engine::SceneObject* copy = listItemPool->GetObject(placeholder, instantiated);
        ListItem* row = copy ? copy->GetComponent<ListItem>() : nullptr;
        if (!row) {
            // A template whose row component did not copy: no stray widget left in the list.
            if (copy)
                ObjectPool::ReturnObjectToPool(copy);
            return;
        }
        SetPlaceholderSize(index, placeholder, addingOnTop);
        if (engine::UIRect* rect = row->RectT()) {
            rect->SetAnchors({0, 0}, {1, 1});
            rect->SetSizeDelta({0, 0});
            rect->SetAnchoredPosition({0, 0});
        }
        row->SetIndex(index);
        row->SetExpandableListHandler(this);
        const T& data = dataObjects[static_cast<std::size_t>(index)];
        if (instantiated) {
            if (OnItemCreated)
                OnItemCreated(row);
            row->Initialize(data);
        }
        bool expanded = index == ExpandedItemIndex();
        row->SetExpanded(expanded);
        row->Setup(data, expanded);
    }

    void RemoveListItem(engine::UIRect* placeholder) override {
        ListItem* row = RowOf(placeholder);
        if (!row)
            return;
        ObjectPool::ReturnObjectToPool(row->GetSceneObject());
        row->Removed();
    }

    void SetExpanded(engine::UIRect* placeholder, bool isExpanded) override {
        if (ListItem* row = RowOf(placeholder))
            row->SetExpanded(isExpanded);
    }

    void NotifyCollapsed(engine::UIRect* placeholder) override {
        if (ListItem* row = RowOf(placeholder))
            row->Collapsed();
    }

private:
    static ListItem* RowOf(const engine::UIRect* placeholder) {
        engine::SceneObject* object = RowObjectOf(placeholder);
        return object ? object->GetComponent<ListItem>() : nullptr;
    }

    std::vector<T> dataObjects;
};

}  // namespace Pellmoor
