#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/SceneObject.h"

namespace engine {

// A loaded scene: owns its objects in creation order. The engine keeps one persistent scene
// for objects that survive scene loads.
class Scene {
public:
    Scene(std::string name, int buildIndex) : name(std::move(name)), buildIndex(buildIndex) {}
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& Name() const { return name; }
    int BuildIndex() const { return buildIndex; }

    // A new root object with a plain Transform, or with the given transform type (a UI rectangle).
    SceneObject* CreateObject(std::string objectName, std::unique_ptr<Transform> transform = nullptr);
    std::vector<SceneObject*> RootObjects() const;
    const std::vector<std::unique_ptr<SceneObject>>& Objects() const { return objects; }
    // The first root object with this name, or null.
    SceneObject* FindRoot(const std::string& objectName) const;

private:
    friend class Engine;
    friend class ContentLoader;
    void Adopt(std::unique_ptr<SceneObject> object);
    std::unique_ptr<SceneObject> Release(SceneObject* object);
    void RemoveDestroyed();

    std::string name;
    int buildIndex;
    std::vector<std::unique_ptr<SceneObject>> objects;
    bool hasDestroyed = false;
};

}  // namespace engine
