#pragma once

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "framework/WeakHandle.h"

namespace engine {
class FadeGroup;
}

namespace Pellmoor {

class ObjectPool;

// Marks a copy made by a framework ObjectPool; added by the pool, never authored.
class PoolObject : public engine::Component {
public:
    // The copy is free, parked under its pool's parent.
    bool isInPool = false;
    // The pool that made the copy; reads as null once that pool is gone.
    WeakHandle<ObjectPool> pool;
    // The copy's fade group; set only for pools that hide by fading.
    engine::Ref<engine::FadeGroup> fadeGroup;
};

}  // namespace Pellmoor
