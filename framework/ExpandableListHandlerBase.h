#pragma once

#include <algorithm>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "framework/ListHandlerBase.h"
#include "framework/UIAnimation.h"
#include "framework/WeakHandle.h"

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

    // What rows keep instead of a pointer: it reads as null once the handler is gone.
    WeakHandle<ExpandableListHandlerBase> Handle() { return handles.HandleTo(this); }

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

}  // namespace Pellmoor
