/*
 * Looks up registered types in both directions, from name to factory and from runtime type to
 * name. The lookups share the tables behind Instance() and add no entries on a miss.
 */
#include "engine/core/Registry.h"

#include "engine/core/Component.h"

namespace engine {

TypeRegistry& TypeRegistry::Instance() {
    // Built on first use, because registrations run in static initialisers of several source
    // files, whose relative order the language leaves open.
    static TypeRegistry registry;
    return registry;
}

const TypeRegistry::ComponentType* TypeRegistry::FindComponent(const std::string& name) {
    auto& r = Instance();
    auto it = r.components.find(name);
    return it == r.components.end() ? nullptr : &it->second;
}

const TypeRegistry::DataAssetType* TypeRegistry::FindDataAsset(const std::string& name) {
    auto& r = Instance();
    auto it = r.dataAssets.find(name);
    return it == r.dataAssets.end() ? nullptr : &it->second;
}

const std::string& TypeRegistry::ComponentName(const Component& component) {
    static const std::string none;
    auto& r = Instance();
    // typeid on a polymorphic reference gives the most derived type, so the concrete class is
    // found through a Component&.
    auto it = r.componentNames.find(typeid(component));
    return it == r.componentNames.end() ? none : it->second;
}

const std::string* TypeRegistry::DataAssetName(std::type_index type) {
    auto& r = Instance();
    auto it = r.dataAssetNames.find(type);
    return it == r.dataAssetNames.end() ? nullptr : &it->second;
}

bool TypeRegistry::IsDataAssetType(std::type_index type) { return DataAssetName(type) != nullptr; }

}  // namespace engine
