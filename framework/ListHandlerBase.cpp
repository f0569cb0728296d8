/*
 * Keeps a scrolling list filled with only the rows that meet the viewport, by moving pooled rows
 * between permanent placeholders. A scroll event leads to UpdateList, which first recycles rows
 * that left and then fills both edges of the window. The two edge indices carry the state from one
 * scroll to the next, and derived classes supply the item count and the adding and removal of a
 * row. Placeholder positions decide visibility, so the container's layout has to be current before
 * a fill.
 */
#include "framework/ListHandlerBase.h"

#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/ui/UIScrollView.h"

namespace Pellmoor {

ListHandlerBase::ListHandlerBase(const char* logTag, engine::SceneObject* templateObject,
                                 engine::UIRect* templateRect, engine::UIRect* listContainer,
                                 engine::ScrollView* listScrollView)
    : logTag(logTag),
      templateRect(templateRect),
      listContainer(listContainer),
      listScrollView(listScrollView) {
    engine::Transform* container = ObjectPool::CreatePoolContainer(listContainer, "pool_container");
    // The pool starts with no copies; rows are made as fills first ask for them.
    listItemPool = std::make_unique<ObjectPool>(PoolTemplate(templateObject), 0, container,
                                                ObjectPool::PoolBehaviour::Activation);
}

ListHandlerBase::~ListHandlerBase() {
    // The scroll view may be gone before the handler, in which case there is no listener left to
    // remove. Id 0 means none was registered.
    if (engine::ScrollView* scroll = listScrollView.Get(); scroll && scrollListenerId != 0)
        scroll->onValueChanged.RemoveListener(scrollListenerId);
}

bool ListHandlerBase::Usable() const {
    // Only the first missing part is named, in the order container, scroll view, template.
    const char* missing = !listContainer    ? "list container"
                          : !listScrollView ? "scroll view"
                          : !templateRect   ? "row template with a UI rectangle"
                                            : nullptr;
    if (!missing)
        return true;
    if (!reportedUnusable) {
        reportedUnusable = true;
        engine::Log::Error(std::string(logTag) + " Cannot show the list: there is no " + missing + ".");
    }
    return false;
}

engine::Vec2 ListHandlerBase::ListItemSize() const {
    engine::UIRect* rect = templateRect.Get();
    return rect ? rect->Size() : engine::Vec2{};
}

engine::UIRect* ListHandlerBase::Placeholder(int index) const {
    if (index < 0 || index >= PlaceholderCount())
        return nullptr;
    return listItemPlaceholders[static_cast<std::size_t>(index)].Get();
}

engine::SceneObject* ListHandlerBase::RowObjectOf(const engine::UIRect* placeholder) {
    // Any child count other than one reads as no row. Parenting something extra to a placeholder
    // would hide its row from HasRow, and the next fill would add a second one.
    if (!placeholder || placeholder->ChildCount() != 1)
        return nullptr;
    return placeholder->GetChild(0)->GetSceneObject();
}

void ListHandlerBase::ListenToScrollView() {
    if (scrollListenerId != 0)
        return;
    // The listener captures a bare `this`, so it checks the life token before touching the
    // handler. The scroll view is used without a null check here, so it must exist when this is
    // called.
    std::weak_ptr<const bool> life = LifeToken();
    scrollListenerId = listScrollView->onValueChanged.AddListener([this, life](engine::Vec2 position) {
        if (!life.expired())
            OnListScrolled(position);
    });
}

engine::UIRect* ListHandlerBase::CreatePlaceholder() {
    engine::UIRect* container = listContainer.Get();
    if (!container)
        return nullptr;
    engine::Scene* scene = container->GetSceneObject()->GetScene();
    if (!scene)
        scene = engine::Engine::Current().ActiveScene();
    if (!scene)
        return nullptr;
    engine::SceneObject* object = scene->CreateObject("list_item", std::make_unique<engine::UIRect>());
    // The cast holds because the object was created with a UIRect as its transform.
    auto* placeholder = static_cast<engine::UIRect*>(object->GetTransform());
    placeholder->SetParent(container, false);
    placeholder->SetSize(ListItemSize());
    // The position in this vector is the data index, so placeholders must be created in data
    // order.
    listItemPlaceholders.emplace_back(placeholder);
    return placeholder;
}

void ListHandlerBase::RemoveAllListItems() {
    // RemoveListItem is called for empty placeholders too, so overrides must accept one without a
    // row.
    for (int i = 0; i < PlaceholderCount(); ++i)
        if (engine::UIRect* placeholder = Placeholder(i))
            RemoveListItem(placeholder);
}

void ListHandlerBase::RebuildLayout() {
    if (engine::UIRect* container = listContainer.Get())
        container->ForceRebuildLayout();
}

void ListHandlerBase::ScrollToTop() {
    if (engine::UIRect* container = listContainer.Get())
        container->SetAnchoredPosition({0, 0});
}

void ListHandlerBase::OnListScrolled(engine::Vec2 /*position*/) {
    if (Usable())
        UpdateList(false);
}

void ListHandlerBase::UpdateList(bool reset) {
    // A reset starts the window again at index 0 without recycling. Rows still sitting in
    // placeholders stay there, so a caller that wants them gone removes them first.
    if (reset) {
        topItemIndex = 0;
        bottomItemIndex = FillList(0, 1);
        return;
    }
    // Recycling comes first so that the rows it frees can serve the fills below, and because the
    // fills start from the edges it leaves.
    RecycleList();
    topItemIndex = FillList(topItemIndex, -1);
    bottomItemIndex = FillList(bottomItemIndex, 1);
}

int ListHandlerBase::FillList(int startIndex, int indexInc) {
    int last = startIndex;
    const int count = ItemCount();
    // Walks from an edge until the first placeholder out of view. With the top at 5 and rows 4 and
    // 5 visible, the upward walk keeps 5, adds 4, stops at 3 and returns 4. If the start itself is
    // out of view, it is returned unchanged.
    for (int index = startIndex; index >= 0 && index < count; index += indexInc) {
        engine::UIRect* placeholder = Placeholder(index);
        if (!IsVisible(index, placeholder))
            break;
        if (!HasRow(placeholder))
            AddListItem(index, placeholder, indexInc == -1);
        last = index;
    }
    return last;
}

void ListHandlerBase::RecycleList() {
    const int count = ItemCount();
    if (count == 0)
        return;
    // Each edge moves only when a row is really removed. For a window of 3 to 7 where 3 and 4 have
    // left above, this loop ends with the top at 5, and the loop from the bottom stops at once on
    // 7.
    for (int i = topItemIndex; i <= bottomItemIndex; ++i) {
        engine::UIRect* placeholder = Placeholder(i);
        if (IsVisible(i, placeholder))
            break;
        if (HasRow(placeholder)) {
            RemoveListItem(placeholder);
            ++topItemIndex;
        }
    }
    for (int i = bottomItemIndex; i >= topItemIndex; --i) {
        engine::UIRect* placeholder = Placeholder(i);
        if (IsVisible(i, placeholder))
            break;
        if (HasRow(placeholder)) {
            RemoveListItem(placeholder);
            --bottomItemIndex;
        }
    }
    if (topItemIndex <= bottomItemIndex)
        return;

    // Every row left the viewport at once (a fast fling): find where the content is now, in
    // the direction it went, and let the fills grow the window from there.
    const int start = topItemIndex < count ? topItemIndex : bottomItemIndex;
    const engine::UIRect* startPlaceholder = Placeholder(start);
    if (!startPlaceholder || start >= count)
        return;
    // A scroll offset beyond the start row's centre means the content moved on to later rows. With
    // that centre at 750, an offset of 2000 searches upwards through the indices and an offset of
    // 100 searches back.
    const bool forward = listContainer->AnchoredPosition().y > -startPlaceholder->AnchoredPosition().y;
    for (int i = start; i >= 0 && i < count; i += forward ? 1 : -1) {
        if (IsVisible(i, Placeholder(i))) {
            topItemIndex = bottomItemIndex = i;
            return;
        }
    }
}

bool ListHandlerBase::IsVisible(int /*index*/, const engine::UIRect* placeholder) const {
    const engine::UIRect* container = listContainer.Get();
    if (!placeholder || !container)
        return false;
    // A row with y -250 and height 100 spans 200 to 300 below the container's top. It counts at an
    // offset of 299 but not at 300, since touching edges do not count.
    const float y = placeholder->AnchoredPosition().y;
    const float h = placeholder->Rect().height;
    const float scrolled = container->AnchoredPosition().y;
    const engine::UIRect* viewport = listScrollView ? listScrollView->Viewport() : nullptr;
    const float viewHeight = viewport ? viewport->Rect().height : 0.0f;
    // The row's bottom edge lies below the viewport's top, and its top edge above its bottom.
    return scrolled < h * 0.5f - y && -y - h * 0.5f < scrolled + viewHeight;
}

}  // namespace Pellmoor
