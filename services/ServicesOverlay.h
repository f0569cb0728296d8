#pragma once

#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"

namespace engine {
class UIRect;
}

namespace services {

// The canvas the local stand-ins draw on: above every canvas of the game, in the persistent
// scene so that scene loads leave it alone. What is drawn on it is authored as templates
// (content/templates/ads_*.json, leaderboard_view.json).
class ServicesOverlay {
public:
    // Higher than any canvas of the game, so advertisements draw last and get the pointer first.
    static constexpr int kSortOrder = 30000;

    // The canvas of the current engine, made on first use.
    static engine::UIRect* Canvas();
    // A copy of the template under the canvas, or null (reported).
    static engine::SceneObject* Build(const std::string& templateName);
    // The component T of a named part of a built template ("Card/Title"), or null with an error
    // naming the template and the part.
    template <class T>
    static T* Part(engine::SceneObject* root, const std::string& templateName, const std::string& path) {
        engine::SceneObject* part = FindPart(root, templateName, path);
        if (!part)
            return nullptr;
        if (T* t = part->GetComponent<T>())
            return t;
        ReportMissing(templateName, path + " (" + engine::ShortTypeName(engine::TypeNameOf<T>()) + ")");
        return nullptr;
    }
    static engine::SceneObject* FindPart(engine::SceneObject* root, const std::string& templateName,
                                         const std::string& path);

private:
    static void ReportMissing(const std::string& templateName, const std::string& what);
};

// Runs `onBack` when the back key goes down, for a stand-in's card on the overlay.
class OverlayBackKey : public engine::Component {
public:
    std::function<void()> onBack;

protected:
    void Update() override;
};

}  // namespace services
