#pragma once

// Content: JSON with lines, scenes, templates, data assets and their checker.

#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/content/Assets.h"
#include "engine/content/Json.h"

namespace engine {

class Component;
class Scene;
class SceneObject;

// Builds scene objects from content files. A file holds a tree of objects; every object has a
// name, a tag, an active flag, a "transform" (or a UI "rect"), "components" with their
// "fields", and "children". An object may start as a copy of a "template" and change fields
// of the copy through "overrides". References to objects or components are paths of names
// from the file's top-level objects ("HUD/Score:Text"); templates, sprites, sounds and data
// assets are named. Every bad value is reported with file, line and JSON path, and the loader
// carries on with the next one.
class ContentLoader {
public:
    // Objects built from one file, not yet in a scene: prototypes.
    struct Tree {
        std::vector<std::unique_ptr<SceneObject>> objects;
        std::vector<SceneObject*> roots;
    };

    static std::shared_ptr<Template> LoadTemplate(const std::string& name, ContentErrors& errors);
    static std::shared_ptr<DataAsset> LoadDataAsset(const std::string& name, std::type_index type,
                                                    ContentErrors& errors);
    // The scene file of a build index, from content/scenes/build.json ("" when unknown).
    static std::string SceneFileOf(int buildIndex, ContentErrors& errors);
    // How many scenes the build list has (0, with the error, when it cannot be read).
    static int SceneCount(ContentErrors& errors);

    // Internal: the loader's access to object internals while building.
    struct Access;

    // Where a component's fields came from, for resolving references once the file is built.
    struct FieldSource {
        Component* component;
        const Json* fields;
        std::string path;
    };

    // A scene file built in steps, so loading can be spread over frames.
    class SceneBuild {
    public:
        explicit SceneBuild(std::string file);
        // Builds up to `maxObjects` more objects; true once everything is built and resolved.
        bool Advance(int maxObjects);
        // 0..1: the share of objects built so far.
        float Progress() const;
        bool Failed() const { return failed; }
        // Moves the built objects into the scene and runs their hooks.
        void Finish(Scene& scene);
        ContentErrors& Errors() { return errors; }
        const std::string& SceneName() const { return sceneName; }

    private:
        struct Pending {
            const Json* node;
            std::string path;
            SceneObject* parent;
        };
        std::string file;
        std::string sceneName;
        JsonDocument doc;
        ContentErrors errors;
        Tree tree;
        std::vector<FieldSource> sources;
        std::vector<Pending> queue;  // breadth of objects still to build, in file order
        std::size_t totalObjects = 0;
        std::size_t builtObjects = 0;
        bool parsed = false;
        bool resolved = false;
        bool failed = false;
    };
};

}  // namespace engine
