#pragma once

#include <memory>
#include <vector>

namespace engine {

class SceneObject;

// Deep copies of object trees through each component's field list (Instantiate, templates).
class TreeCopy {
public:
    // Copies a tree of objects (prototypes or live), remapping references inside it.
    // The copies are prototypes until a scene adopts them.
    static SceneObject* Clone(const SceneObject& original, std::vector<std::unique_ptr<SceneObject>>& out);
};

}  // namespace engine
