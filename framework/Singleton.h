#pragma once

#include <memory>
#include <string>

#include "engine/content/Assets.h"
#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"

namespace Pellmoor {

// Base of the managers that live in the main scene: one per type, reached through the static
// Instance(). The slot is found by searching the loaded scenes when it is empty, so the order
// in which the managers are created does not matter.
template <class T>
class SingletonComponent : public engine::Component {
public:
    static T* Instance() {
        if (!instance) {
            instance = engine::Engine::HasCurrent() ? engine::Engine::Current().FindFirstObjectOfType<T>() : nullptr;
            if (!instance)
                engine::Log::Warning("[SingletonComponent] Returning null instance for component of type " +
                                     engine::TypeNameOf<T>() + ".");
        }
        return instance.Get();
    }
    // Does not search.
    static bool Exists() { return static_cast<bool>(instance); }

    // False when another object already holds the slot; the duplicate stays alive.
    bool SetInstance() {
        T* mine = GetComponent<T>();
        if (instance && instance.Get() != mine) {
            engine::Log::Warning("[SingletonComponent] Instance already set for type " + engine::TypeNameOf<T>());
            return false;
        }
        instance = mine;
        return true;
    }

protected:
    void Awake() override { SetInstance(); }

private:
    static inline engine::Ref<T> instance;
};

// Base of the managers that survive scene loads once created. A later copy (one placed in a
// scene loaded afterwards) removes its own object; the first stays in the slot.
template <class T>
class MonoSingleton : public engine::Component {
public:
    static T* Instance() {
        if (!instance && engine::Engine::HasCurrent()) instance = engine::Engine::Current().FindFirstObjectOfType<T>();
        return instance.Get();
    }
    // Goes through Instance(), so it may search.
    static bool Exists() { return Instance() != nullptr; }

    void SetInstance() {
        T* mine = GetComponent<T>();
        if (instance && instance.Get() != mine) {
            engine::Log::Warning("[SingletonComponent] Instance already set for type " + engine::TypeNameOf<T>());
            engine::Engine::Current().Destroy(GetSceneObject());
            return;
        }
        instance = mine;
        engine::Engine::Current().DontDestroyOnLoad(GetSceneObject());
    }

protected:
    void Awake() override { SetInstance(); }

private:
    static inline engine::Ref<T> instance;
};

// Base of data assets found by their type's short name (content/data/<Name>.json). A missing
// asset is replaced by a default one, with an information line.
template <class T>
class SingletonAsset : public engine::DataAsset {
public:
    static T* Instance() {
        if (!instance) GetInstance(engine::ShortTypeName(engine::TypeNameOf<T>()));
        return instance.get();
    }

    static void GetInstance(const std::string& name) {
        if (engine::Engine::HasCurrent() && engine::Content::Exists("data/" + name + ".json")) {
            instance = engine::Engine::Current().GetAssets().Load<T>(name).Shared();
            if (instance) return;
        }
        engine::Log::Info("Creating Resources/" + name + ".asset");
        instance = std::make_shared<T>();
    }

private:
    static inline std::shared_ptr<T> instance;
};

}  // namespace Pellmoor
