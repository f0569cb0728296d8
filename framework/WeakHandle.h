#pragma once

#include <cstddef>
#include <memory>
#include <utility>

namespace Pellmoor {

// A weak handle to a framework object that is not a scene object (a pool, a list handler, a
// catalogue entry): it reads as null once that object is gone, where a raw pointer would
// dangle. Scene objects and components have engine::Ref for the same purpose. Given out by the
// object's HandleSource.
template <class T>
class WeakHandle {
public:
    WeakHandle() = default;
    WeakHandle(std::nullptr_t) {}

    T* Get() const { return life.expired() ? nullptr : target; }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const T* other) const { return Get() == other; }
    void Reset() { *this = nullptr; }

private:
    friend class HandleSource;
    WeakHandle(T* target, std::weak_ptr<const bool> life) : target(target), life(std::move(life)) {}

    T* target = nullptr;
    std::weak_ptr<const bool> life;
};

// Kept as a member by an object that hands out weak handles to itself; every handle expires
// when the member goes. It is never copied along with its owner: a copy is another object, and
// an owner assigned over (a catalogue entry replaced by a reload) counts as another object too,
// so the handles to what it was expire.
class HandleSource {
public:
    HandleSource() = default;
    HandleSource(const HandleSource&) noexcept {}
    HandleSource& operator=(const HandleSource&) noexcept {
        token.reset();
        return *this;
    }

    template <class T>
    WeakHandle<T> HandleTo(T* owner) const {
        return WeakHandle<T>(owner, Token());
    }
    // For callbacks that only need to know whether the owner is still there.
    std::weak_ptr<const bool> Token() const {
        // Made on first use: entries that nobody takes a handle to cost no allocation.
        if (!token)
            token = std::make_shared<const bool>(true);
        return token;
    }

private:
    mutable std::shared_ptr<const bool> token;
};

}  // namespace Pellmoor
