#pragma once

#include <algorithm>
#include <any>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/ui/UIEvent.h"
#include "engine/ui/UIRect.h"
#include "framework/ListHandlerBase.h"
#include "framework/RecyclableListItem.h"

namespace engine {
class ScrollView;
}

namespace Pellmoor {

// Shows a long vertical list of data objects in a scroll view while keeping only the visible
// rows alive. The owner (a screen or popup) gives the data, a row template deriving from
// RecyclableListItem<T>, the scroll view's content rectangle (with a vertical layout that fits
// its height to the rows) and the scroll view; it sets the callbacks and calls Setup() once.
// Rows are told Initialize once per new copy, Setup each time they are given a data object and
// Removed when they leave the list. A plain class held by its owner; it neither copies nor
// moves (the rows and the scroll view call back into it).
//
//   handler = std::make_unique<RecyclableListHandler<Entry>>(entries, rowTemplate, content, scroll);
//   handler->OnListItemClicked.AddListener([this](const Entry& e) { Open(e); });
//   handler->Setup();
template <class T>
class RecyclableListHandler : public ListHandlerBase {
    static_assert(std::is_copy_constructible_v<T>, "rows keep a copy of their data object");

public:
    using ListItem = RecyclableListItem<T>;

    // Told each row the pool had to make, before the row's Initialize.
    engine::UIEvent<ListItem*> OnListItemCreated;
    // Told the data object of a clicked row. Rows are wired when they are shown, so set it
    // before Setup().
    engine::UIEvent<const T&> OnListItemClicked;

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
            ListItem* row = RowOf<ListItem>(Placeholder(index));
            if (!row)
                continue;
            const T& data = dataObjects[static_cast<std::size_t>(index)];
            // A click reports the data the row shows now, not the copy it was given earlier.
            if (OnListItemClicked.HasListeners())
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
        ListItem* row = TakeRow<ListItem>(placeholder, instantiated);
        if (!row)
            return;
        const T& data = dataObjects[static_cast<std::size_t>(index)];
        row->SetIndex(index);
        if (OnListItemClicked.HasListeners()) {
            row->SetData(data);
            std::weak_ptr<const bool> life = LifeToken();
            row->OnListItemClicked.RemoveAllListeners();
            row->OnListItemClicked.AddListener([this, life](int clickedIndex, const std::any& clickedData) {
                if (!life.expired())
                    OnItemClicked(clickedIndex, clickedData);
            });
        }
        InitializeNewRow(row, instantiated, OnListItemCreated, data);
        row->Setup(data);
    }

    void RemoveListItem(engine::UIRect* placeholder) override { RemoveRow<ListItem>(placeholder); }

private:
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
            OnListItemClicked.Invoke(*data);
    }

    std::vector<T> dataObjects;
};

}  // namespace Pellmoor
