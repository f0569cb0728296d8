#include "framework/ExpandableListHandlerBase.h"

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/UIScrollView.h"
#include "framework/RoutineRunner.h"

namespace Pellmoor {

ExpandableListHandlerBase::ExpandableListHandlerBase(engine::SceneObject* templateObject,
                                                     engine::UIRect* templateRect,
                                                     engine::UIRect* listContainer,
                                                     engine::ScrollView* listScrollView,
                                                     float expandAnimDuration)
    : ListHandlerBase("[ExpandableListHandler]", templateObject, templateRect, listContainer, listScrollView),
      expandAnimDuration(expandAnimDuration) {}

ExpandableListHandlerBase::~ExpandableListHandlerBase() {
    // Their end steps would call into this handler; the scroll view must not stay disabled.
    CancelAnimations();
}

void ExpandableListHandlerBase::Setup() {
    if (!Usable())
        return;
    ListenToScrollView();
    CreateListItemPlaceholders();
    RebuildLayout();
    Reset();
}

void ExpandableListHandlerBase::CreateListItemPlaceholders() {
    if (placeholdersCreated)
        return;
    placeholdersCreated = true;
    for (int i = 0; i < DataCount(); ++i)
        if (!CreatePlaceholder())
            break;
}

void ExpandableListHandlerBase::Reset() {
    if (!Usable())
        return;
    CancelAnimations();
    ScrollToTop();
    // Heights go back too: a placeholder left expanded would keep a gap no row explains, and
    // the scroll limits count every row but the expanded one as collapsed.
    const float collapsed = ListItemSize().y;
    for (int i = 0; i < PlaceholderCount(); ++i) {
        engine::UIRect* placeholder = Placeholder(i);
        if (!placeholder)
            continue;
        RemoveListItem(placeholder);
        if (placeholder->Rect().height != collapsed)
            placeholder->SetSizeWithCurrentAnchors(engine::UIRect::Axis::Vertical, collapsed);
    }
    RebuildLayout();
    expandedItemIndex = -1;
    UpdateList(true);
}

void ExpandableListHandlerBase::SetPlaceholderSize(int index, engine::UIRect* placeholder, bool addingOnTop) {
    const float height = index == expandedItemIndex ? expandedHeight : ListItemSize().y;
    engine::UIRect* container = listContainer.Get();
    if (addingOnTop && container) {
        engine::Vec2 at = container->AnchoredPosition();
        container->SetAnchoredPosition({at.x, at.y + height - placeholder->Rect().height});
    }
    placeholder->SetSizeWithCurrentAnchors(engine::UIRect::Axis::Vertical, height);
    if (container)
        container->MarkLayoutForRebuild();
}

void ExpandableListHandlerBase::ExpandListItem(int index, float extraHeight) {
    if (isExpandingOrCollapsing || !Usable())
        return;
    engine::UIRect* placeholder = index >= 0 && index < ItemCount() ? Placeholder(index) : nullptr;
    if (!placeholder)
        return;
    // The expanded row asked again (a new height) is resized, not collapsed first: its collapse
    // would end by telling it Collapsed() while it is expanded.
    if (expandedItemIndex != -1 && expandedItemIndex != index)
        CollapseListItem(expandedItemIndex, true);
    isExpandingOrCollapsing = true;
    const float height = ListItemSize().y + extraHeight;
    // Before the new values: the scroll target allows for the row that is collapsing.
    ScrollToMiddle(placeholder, height, index);
    expandedHeight = height;
    expandedItemIndex = index;
    UIAnimation* anim = UIAnimation::Height(placeholder, height, expandAnimDuration);
    HoldScrollViewUntil(anim);
    PlayAnimation(anim);
    StartKeepingWindowCurrent();
    SetExpanded(placeholder, true);
}

void ExpandableListHandlerBase::CollapseListItem(int index, bool isExpandingNewItem) {
    if (isExpandingOrCollapsing || index != expandedItemIndex || index == -1)
        return;
    engine::UIRect* placeholder = Placeholder(index);
    if (!placeholder)
        return;
    isExpandingOrCollapsing = true;
    const float collapsed = ListItemSize().y;
    UIAnimation* anim = UIAnimation::Height(placeholder, collapsed, expandAnimDuration);
    engine::Ref<engine::UIRect> collapsing(placeholder);
    std::weak_ptr<const bool> life = LifeToken();
    // Whatever row shows this placeholder when the animation ends is the one told.
    anim->OnAnimationFinished.AddListener([this, life, collapsing](engine::SceneObject*) {
        if (!life.expired() && collapsing)
            NotifyCollapsed(collapsing.Get());
    });
    if (!isExpandingNewItem) {
        ScrollToMiddle(placeholder, collapsed, index);
        expandedItemIndex = -1;
        HoldScrollViewUntil(anim);
        StartKeepingWindowCurrent();
    }
    PlayAnimation(anim);
    SetExpanded(placeholder, false);
}

void ExpandableListHandlerBase::ScrollToMiddle(engine::UIRect* placeholder, float height, int index) {
    engine::UIRect* container = listContainer.Get();
    const engine::UIRect* viewport = listScrollView ? listScrollView->Viewport() : nullptr;
    if (!container || !viewport)
        return;
    const float collapsed = ListItemSize().y;
    const float scrolled = container->AnchoredPosition().y;
    const float viewHeight = viewport->Rect().height;
    const float current = placeholder->Rect().height;
    // The top edge stays where it is while the height changes.
    const float top = placeholder->AnchoredPosition().y + current * 0.5f;
    float depth = height * 0.5f - top;
    const bool otherExpanded = expandedItemIndex != -1 && expandedItemIndex != index;
    // The expanded row above is about to shrink, taking this one up with it.
    if (expandedItemIndex != -1 && expandedItemIndex < index)
        depth -= expandedHeight - collapsed;
    float change = depth - (scrolled + viewHeight * 0.5f);
    const float rowTop = depth - height * 0.5f - change;
    // Taller than the viewport: its top goes to the viewport's top instead.
    if (rowTop < scrolled)
        change -= scrolled - rowTop;
    // Never past the end of the content as it will be once the animations have ended (this
    // row at its new height, the row that is collapsing at the collapsed one), whichever way
    // the change goes: a taller row collapsing above can pull the end up further than the
    // row's own move.
    const float length =
        container->Rect().height + (height - current) - (otherExpanded ? expandedHeight - collapsed : 0.0f);
    change = std::min(change, length - scrolled - viewHeight);
    // Never above the top (also for a list shorter than the viewport).
    if (scrolled + change < 0)
        change = -scrolled;
    PlayAnimation(UIAnimation::PositionY(container, scrolled + change, expandAnimDuration));
}

void ExpandableListHandlerBase::PlayAnimation(UIAnimation* anim) {
    if (!anim)
        return;
    anim->startOnFirstFrame = true;
    anim->style = UIAnimation::Style::EaseOut;
    std::erase_if(animations, [](const engine::Ref<UIAnimation>& a) { return !a || a->IsDestroyed(); });
    animations.emplace_back(anim);
    anim->Play();
}

void ExpandableListHandlerBase::HoldScrollViewUntil(UIAnimation* anim) {
    if (engine::ScrollView* scroll = listScrollView.Get()) {
        scroll->StopMovement();
        scroll->SetEnabled(false);
    }
    std::weak_ptr<const bool> life = LifeToken();
    anim->OnAnimationFinished.AddListener([this, life](engine::SceneObject*) {
        if (!life.expired())
            FinishAnimation();
    });
}

void ExpandableListHandlerBase::FinishAnimation() {
    if (engine::ScrollView* scroll = listScrollView.Get())
        scroll->SetEnabled(true);
    isExpandingOrCollapsing = false;
}

void ExpandableListHandlerBase::StartKeepingWindowCurrent() {
    std::erase_if(runners, [](const engine::Ref<RoutineRunner>& r) { return !r || r->IsDestroying(); });
    engine::Scene* scene = listContainer ? listContainer->GetSceneObject()->GetScene() : nullptr;
    if (RoutineRunner* runner = RoutineRunner::Start(UpdateListWhileAnimating(), scene))
        runners.emplace_back(runner);
}

engine::Routine ExpandableListHandlerBase::UpdateListWhileAnimating() {
    const std::weak_ptr<const bool> life = LifeToken();
    while (!life.expired() && isExpandingOrCollapsing) {
        // The layout places the placeholders at their animated heights before the frame is
        // drawn; the window is fitted to that at the frame's end.
        if (engine::UIRect* container = listContainer.Get())
            container->MarkLayoutForRebuild();
        co_await engine::EndOfFrame{};
        if (life.expired())
            co_return;
        UpdateList(false);
    }
}

void ExpandableListHandlerBase::CancelAnimations() {
    for (const auto& ref : animations) {
        UIAnimation* anim = ref.Get();
        if (!anim || anim->IsDestroyed() || anim->IsDestroying())
            continue;
        anim->Stop();
        anim->OnAnimationFinished.RemoveAllListeners();
        engine::Destroy(anim);
    }
    animations.clear();
    for (const auto& ref : runners) {
        if (RoutineRunner* runner = ref.Get()) {
            runner->StopAllRoutines();
            engine::Destroy(runner->GetSceneObject());
        }
    }
    runners.clear();
    if (isExpandingOrCollapsing) {
        isExpandingOrCollapsing = false;
        if (engine::ScrollView* scroll = listScrollView.Get())
            scroll->SetEnabled(true);
    }
}

}  // namespace Pellmoor
