#pragma once

#include <memory>
#include <string>
#include <type_traits>

namespace engine {

class Object;

// Shared with every Ref to one object; cleared when the object is destroyed.
struct ObjectHandle {
    Object* object = nullptr;
};

// Base of scene objects and components: what a Ref can point at.
class Object {
public:
    Object() : handle(std::make_shared<ObjectHandle>(ObjectHandle{this})) {}
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() { handle->object = nullptr; }

    const std::shared_ptr<ObjectHandle>& Handle() const { return handle; }
    // Destroy() was asked for; the object goes at the end of the frame.
    bool IsDestroying() const { return destroying; }

private:
    friend class Scene;
    friend class Engine;
    friend class SceneObject;
    std::shared_ptr<ObjectHandle> handle;
    bool destroying = false;
};

// A weak handle to a scene object or component. It reads as empty once its object is
// destroyed, which is the "absent" test the game uses everywhere. Never keep raw pointers
// across frames; keep a Ref.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) {
        if (object) handle = static_cast<const Object*>(object)->Handle();
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : Ref(other.Get()) {}

    T* Get() const {
        if (!handle || !handle->object) return nullptr;
        return static_cast<T*>(handle->object);
    }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Ref& other) const { return Get() == other.Get(); }
    bool operator==(const T* other) const { return Get() == other; }
    void Reset() { handle.reset(); }

    // Type-erased access, for authored fields and remapping.
    Object* GetObject() const { return handle ? handle->object : nullptr; }
    void SetObject(Object* object) {
        if (object) handle = object->Handle(); else handle.reset();
    }

private:
    std::shared_ptr<ObjectHandle> handle;
};

// Turns the mangled name of a type into its qualified C++ name ("Corvane::GameController").
std::string DemangleTypeName(const char* mangled);

template <class T>
const std::string& TypeNameOf() {
    static const std::string name = DemangleTypeName(typeid(T).name());
    return name;
}

// The name without its namespaces ("GameController").
std::string ShortTypeName(const std::string& qualified);

}  // namespace engine
