#pragma once

#include <vector>

#include "engine/content/Assets.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {
class SceneObject;
}

namespace Corvane {

// The HUD column of knife icons: one icon per knife of the stage, coloured by whether that
// knife is still to throw. The game controller rebuilds it for every stage and colours it on
// every throw and revive; the counter's own UI layout places the icons in list order.
class KnifeCounter : public engine::Component {
public:
    // Copied once per knife: a UI object with an Image.
    engine::AssetRef<engine::Template> knifeIcon;
    // A knife still to throw.
    engine::Color activeColor = engine::Color::White();
    // A knife already used.
    engine::Color deactiveColor{1, 1, 1, 0.25f};

    // Replaces the icons with `totalKnife` fresh ones in the active colour.
    void SetUpCounter(int totalKnife);
    // Icons before position `val` take the used colour, the rest the active one.
    void SetHitedKnife(int val);

    const std::vector<engine::Ref<engine::SceneObject>>& IconList() const { return iconList; }

    void VisitFields(engine::FieldVisitor& v) override;

protected:
    void Awake() override { iconList.clear(); }

private:
    static void SetIconColor(engine::SceneObject* icon, const engine::Color& color);

    std::vector<engine::Ref<engine::SceneObject>> iconList;
};

}  // namespace Corvane
