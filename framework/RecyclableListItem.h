#pragma once

#include "framework/ClickableListItem.h"

namespace Pellmoor {

// The row type of the recycling lists: a clickable row told when it is made for a list, each
// time it is given a data object to show, and when it leaves the list.
template <class T>
class RecyclableListItem : public ClickableListItem {
public:
    // Once, when the row is made for a list.
    virtual void Initialize(T dataObject) = 0;
    // Whenever the row is given a data object to show.
    virtual void Setup(T dataObject) = 0;
    // When the row leaves the list.
    virtual void Removed() = 0;
};

}  // namespace Pellmoor
