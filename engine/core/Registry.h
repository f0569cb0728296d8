/*
 * Maps class names to factories for components and data assets, and runtime types back to those
 * names. The registration macros put the Register call in the initialiser of a static variable, so
 * the tables fill as a side effect of static initialisation and lookups work from then on.
 */
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>

#include "engine/core/Object.h"

namespace engine {

class Component;
class DataAsset;

// Component and data-asset types by class name, for content files. Types register themselves
// with ENGINE_REGISTER_COMPONENT / ENGINE_REGISTER_DATA_ASSET in their source file.
class TypeRegistry {
public:
    struct ComponentType {
        std::string name;  // class name without namespaces
        std::function<std::unique_ptr<Component>()> create;
        // Uses dynamic_cast, so it also holds for classes derived from the registered one, and is
        // false for null.
        std::function<bool(const Component*)> isInstance;
    };
    struct DataAssetType {
        std::string name;
        std::function<std::shared_ptr<DataAsset>()> create;
    };

    template <class T>
    static bool RegisterComponent() {
        auto& r = Instance();
        std::string name = ShortTypeName(TypeNameOf<T>());
        // The key carries no namespace, so short class names must be unique among components: a
        // second type with the same short name replaces the first entry. T must be
        // default-constructible.
        r.components[name] = {name, [] { return std::make_unique<T>(); },
                              [](const Component* c) { return dynamic_cast<const T*>(c) != nullptr; }};
        r.componentNames[typeid(T)] = name;
        return true;
    }
    template <class T>
    static bool RegisterDataAsset() {
        auto& r = Instance();
        std::string name = ShortTypeName(TypeNameOf<T>());
        r.dataAssets[name] = {name, [] { return std::make_shared<T>(); }};
        r.dataAssetNames[typeid(T)] = name;
        return true;
    }

    // Null for an unknown name. The pointer survives later registrations, because unordered_map
    // does not move its elements when it rehashes.
    static const ComponentType* FindComponent(const std::string& name);
    static const DataAssetType* FindDataAsset(const std::string& name);
    // The registered name of a component's dynamic type, or "" when unregistered.
    static const std::string& ComponentName(const Component& component);
    static const std::string* DataAssetName(std::type_index type);
    static bool IsDataAssetType(std::type_index type);

private:
    static TypeRegistry& Instance();
    std::unordered_map<std::string, ComponentType> components;
    std::unordered_map<std::type_index, std::string> componentNames;
    std::unordered_map<std::string, DataAssetType> dataAssets;
    std::unordered_map<std::type_index, std::string> dataAssetNames;
};

#define ENGINE_CONCAT_INNER(a, b) a##b
// The extra level lets __LINE__ expand to its number before ## pastes it. Pasted directly, the
// uses in one file would all get the same variable name.
#define ENGINE_CONCAT(a, b) ENGINE_CONCAT_INNER(a, b)
#define ENGINE_REGISTER_COMPONENT(Type) \
    [[maybe_unused]] static const bool ENGINE_CONCAT(registeredComponent_, __LINE__) = \
        ::engine::TypeRegistry::RegisterComponent<Type>()
#define ENGINE_REGISTER_DATA_ASSET(Type) \
    [[maybe_unused]] static const bool ENGINE_CONCAT(registeredDataAsset_, __LINE__) = \
        ::engine::TypeRegistry::RegisterDataAsset<Type>()

}  // namespace engine
