#pragma once

#include <memory>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/UIEvent.h"
#include "engine/ui/UIRect.h"
#include "framework/ObjectPool.h"
#include "framework/WeakHandle.h"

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

    // The row component shown in a placeholder, or null.
    template <class Row>
    static Row* RowOf(const engine::UIRect* placeholder) {
        engine::SceneObject* object = RowObjectOf(placeholder);
        return object ? object->GetComponent<Row>() : nullptr;
    }
    // A row from the pool, moved into the placeholder; `instantiated` tells whether the pool
    // had to make it. Null when there is no copy or its row component did not copy.
    template <class Row>
    Row* TakeRow(engine::UIRect* placeholder, bool& instantiated) {
        engine::SceneObject* copy = listItemPool->GetObject(placeholder, instantiated);
        Row* row = copy ? copy->GetComponent<Row>() : nullptr;
        // A template whose row component did not copy: no stray widget left in the list.
        if (!row && copy)
            ObjectPool::ReturnObjectToPool(copy);
        return row;
    }
    // A row the pool had to make is announced, then told its first data object.
    template <class Row, class T>
    static void InitializeNewRow(Row* row, bool instantiated, engine::UIEvent<Row*>& onCreated,
                                 const T& data) {
        if (!instantiated)
            return;
        onCreated.Invoke(row);
        row->Initialize(data);
    }
    // The placeholder's row, if any, goes back to the pool and is told so.
    template <class Row>
    void RemoveRow(engine::UIRect* placeholder) {
        Row* row = RowOf<Row>(placeholder);
        if (!row)
            return;
        ObjectPool::ReturnObjectToPool(row->GetSceneObject());
        row->Removed();
    }

    // Read by callbacks that may outlive the handler (rows, animations, routines).
    std::weak_ptr<const bool> LifeToken() const { return handles.Token(); }

    const char* logTag;
    engine::Ref<engine::UIRect> templateRect;
    engine::Ref<engine::UIRect> listContainer;
    engine::Ref<engine::ScrollView> listScrollView;
    std::unique_ptr<ObjectPool> listItemPool;
    std::vector<engine::Ref<engine::UIRect>> listItemPlaceholders;
    int topItemIndex = 0;
    int bottomItemIndex = 0;

    // Ends the handles and life tokens given out for this handler when it goes.
    HandleSource handles;

private:
    int scrollListenerId = 0;
    mutable bool reportedUnusable = false;
};

}  // namespace Pellmoor
