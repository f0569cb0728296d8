#pragma once

#include <algorithm>
#include <any>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/UIRect.h"
#include "framework/ObjectPool.h"
#include "framework/RecyclableListItem.h"
#include "framework/UIAnimation.h"

namespace engine {
class ScrollView;
}

namespace Pellmoor {

// What the recycling lists share, whatever they show: one empty placeholder per data object
// in the list container (so the container's vertical layout gives the full height and the
// scroll bar behaves as for a full list), and a window of real rows, taken from a pool, for
// the placeholders that meet the scroll view's viewport. The window follows the content as it
// scrolls: rows that leave go back to the pool, rows that come in are taken from it, and only
// the two edges of the window are looked at, except after a jump past the whole window.
//
// Placeholders rely on the container's layout: each one's anchored y is the centre of its row,
// measured down from the container's top (negative), and the container's anchored y is how far
// the content is scrolled down.
class ListHandlerBase {
public:
    virtual ~ListHandlerBase();
    ListHandlerBase(const ListHandlerBase&) = delete;
    ListHandlerBase& operator=(const ListHandlerBase&) = delete;

    // The scroll listener: brings the window up to date. The position is not used.
    void OnListScrolled(engine::Vec2 position);

    // First and last index of the window of real rows (both 0 for an empty list).
    int TopItemIndex() const { return topItemIndex; }
    int BottomItemIndex() const { return bottomItemIndex; }
    // The size of the row template's rectangle; its y is the height of a (collapsed) row.
    engine::Vec2 ListItemSize() const;
    // Placeholders made so far (those beyond the data are inactive); Placeholder() is null
    // outside the range.
    int PlaceholderCount() const { return static_cast<int>(listItemPlaceholders.size()); }
    engine::UIRect* Placeholder(int index) const;
    // The row shown in a placeholder: its only child, or null when it is empty.
    static engine::SceneObject* RowObjectOf(const engine::UIRect* placeholder);
    const ObjectPool* Pool() const { return listItemPool.get(); }

protected:
    ListHandlerBase(const char* logTag, engine::SceneObject* templateObject, engine::UIRect* templateRect,
                    engine::UIRect* listContainer, engine::ScrollView* listScrollView);

    // How many indices the window may cover.
    virtual int ItemCount() const = 0;
    virtual void AddListItem(int index, engine::UIRect* placeholder, bool addingOnTop) = 0;
    virtual void RemoveListItem(engine::UIRect* placeholder) = 0;

    // False (with an error line, once) when the owner gave no container, scroll view or row
    // template with a UI rectangle.
    bool Usable() const;
    // Registers OnListScrolled with the scroll view, once.
    void ListenToScrollView();
    // A new "list_item" placeholder of the row template's size under the container.
    engine::UIRect* CreatePlaceholder();
    void RemoveAllListItems();
    void RebuildLayout();
    void ScrollToTop();

    void UpdateList(bool reset);
    int FillList(int startIndex, int indexInc);
    void RecycleList();
    bool IsVisible(int index, const engine::UIRect* placeholder) const;
    static bool HasRow(const engine::UIRect* placeholder) { return RowObjectOf(placeholder) != nullptr; }

    // Read by callbacks that may outlive the handler (rows, animations, routines).
    std::weak_ptr<const bool> LifeToken() const { return alive; }

    const char* logTag;
    engine::Ref<engine::UIRect> templateRect;
    engine::Ref<engine::UIRect> listContainer;
    engine::Ref<engine::ScrollView> listScrollView;
    std::unique_ptr<ObjectPool> listItemPool;
    std::vector<engine::Ref<engine::UIRect>> listItemPlaceholders;
    int topItemIndex = 0;
    int bottomItemIndex = 0;

private:
    std::shared_ptr<const bool> alive = std::make_shared<const bool>(true);
    int scrollListenerId = 0;
    mutable bool reportedUnusable = false;
};

// Shows a long vertical list of data objects in a scroll view while keeping only the visible
// rows alive. The owner (a screen or popup) gives the data, a row template deriving from
// RecyclableListItem<T>, the scroll view's content rectangle (with a vertical layout that fits
// its height to the rows) and the scroll view; it sets the callbacks and calls Setup() once.
// Rows are told Initialize once per new copy, Setup each time they are given a data object and
// Removed when they leave the list. A plain class held by its owner; it neither copies nor
// moves (the rows and the scroll view call back into it).
//
//   handler = std::make_unique<RecyclableListHandler<Entry>>(entries, rowTemplate, content, scroll);
//   handler->OnListItemClicked = [this](const Entry& e) { Open(e); };
//   handler->Setup();
template <class T>
class RecyclableListHandler : public ListHandlerBase {
    static_assert(std::is_copy_constructible_v<T>, "rows keep a copy of their data object");

public:
    using ListItem = RecyclableListItem<T>;

    // Told each row the pool had to make, before the row's Initialize.
    Callback<ListItem*> OnListItemCreated;
    // Told the data object of a clicked row. Rows are wired when they are shown, so set it
    // before Setup().
    Callback<const T&> OnListItemClicked;

    RecyclableListHandler(std::vector<T> dataObjects, ListItem* listItemTemplate,
                          engine::UIRect* listContainer, engine::ScrollView* listScrollView)
        : ListHandlerBase(
              "[RecyclableListHandler]", listItemTemplate ? listItemTemplate->GetSceneObject() : nullptr,
              listItemTemplate ? listItemTemplate->RectT() : nullptr, listContainer, listScrollView),
          dataObjects(std::move(dataObjects)) {}

    // Call once after construction: placeholders for every data object, the content at the
    // top, and rows for what the viewport shows.
    void Setup() {
        if (!Usable())
            return;
        ListenToScrollView();
        SyncPlaceholdersObjects();
        RebuildLayout();
        Reset();
    }

    // Shows a new list from the top.
    void UpdateDataObjects(std::vector<T> newDataObjects) {
        dataObjects = std::move(newDataObjects);
        if (!Usable())
            return;
        SyncPlaceholdersObjects();
        Reset();
    }

    // Scrolls to the top and rebuilds the window of rows.
    void Reset() {
        if (!Usable())
            return;
        ScrollToTop();
        RemoveAllListItems();
        RebuildLayout();
        UpdateList(true);
    }

    // Shows changed data objects in the rows already there (none are made or removed).
    void Refresh() {
        for (int index = topItemIndex; index <= bottomItemIndex; ++index) {
            if (index < 0 || index >= ItemCount())
                continue;
            ListItem* row = RowOf(Placeholder(index));
            if (!row)
                continue;
            const T& data = dataObjects[static_cast<std::size_t>(index)];
            // A click reports the data the row shows now, not the copy it was given earlier.
            if (OnListItemClicked)
                row->SetData(data);
            row->Setup(data);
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
    int ItemCount() const override {
        return std::min(static_cast<int>(dataObjects.size()), PlaceholderCount());
    }

    void AddListItem(int index, engine::UIRect* placeholder, bool /*addingOnTop*/) override {
        bool instantiated = false;
        engine::SceneObject* copy = listItemPool->GetObject(placeholder, instantiated);
        ListItem* row = copy ? copy->GetComponent<ListItem>() : nullptr;
        if (!row) {
            // A template whose row component did not copy: no stray widget left in the list.
            if (copy)
                ObjectPool::ReturnObjectToPool(copy);
            return;
        }
        const T& data = dataObjects[static_cast<std::size_t>(index)];
        row->SetIndex(index);
        if (OnListItemClicked) {
            row->SetData(data);
            std::weak_ptr<const bool> life = LifeToken();
            row->OnListItemClicked = [this, life](int clickedIndex, const std::any& clickedData) {
                if (!life.expired())
                    OnItemClicked(clickedIndex, clickedData);
            };
        }
        if (instantiated) {
            if (OnListItemCreated)
                OnListItemCreated(row);
            row->Initialize(data);
        }
        row->Setup(data);
    }

    void RemoveListItem(engine::UIRect* placeholder) override {
        ListItem* row = RowOf(placeholder);
        if (!row)
            return;
        ObjectPool::ReturnObjectToPool(row->GetSceneObject());
        row->Removed();
    }

private:
    static ListItem* RowOf(const engine::UIRect* placeholder) {
        engine::SceneObject* object = RowObjectOf(placeholder);
        return object ? object->GetComponent<ListItem>() : nullptr;
    }

    void SyncPlaceholdersObjects() {
        const int n = static_cast<int>(dataObjects.size());
        for (int i = 0; i < std::min(n, PlaceholderCount()); ++i)
            if (engine::UIRect* placeholder = Placeholder(i))
                placeholder->GetSceneObject()->SetActive(true);
        while (PlaceholderCount() < n)
            if (!CreatePlaceholder())
                break;
        // Kept, not destroyed: a longer list later takes them again.
        for (int i = n; i < PlaceholderCount(); ++i)
            if (engine::UIRect* placeholder = Placeholder(i))
                placeholder->GetSceneObject()->SetActive(false);
    }

    void OnItemClicked(int /*index*/, const std::any& dataObject) {
        if (const T* data = std::any_cast<T>(&dataObject))
            OnListItemClicked(*data);
    }

    std::vector<T> dataObjects;
};

}  // namespace Pellmoor
