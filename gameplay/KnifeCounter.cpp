#include "gameplay/KnifeCounter.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/UIImage.h"

namespace Corvane {

ENGINE_REGISTER_COMPONENT(KnifeCounter);

void KnifeCounter::VisitFields(engine::FieldVisitor& v) {
    v.Field("knifeIcon", knifeIcon);
    v.Field("activeColor", activeColor);
    v.Field("deactiveColor", deactiveColor);
}

void KnifeCounter::SetIconColor(engine::SceneObject* icon, const engine::Color& color) {
    if (auto* image = icon ? icon->GetComponent<engine::Image>() : nullptr)
        image->SetColor(color);
}

void KnifeCounter::SetUpCounter(int totalKnife) {
    for (const auto& icon : iconList) {
        if (engine::SceneObject* old = icon.Get()) {
            // Destruction waits for the end of the frame; hidden now, the layout skips it at once.
            old->SetActive(false);
            engine::Destroy(old);
        }
    }
    iconList.clear();
    if (!knifeIcon) {
        engine::Log::Error("KnifeCounter on '" + GetSceneObject()->Name() +
                           "': no knifeIcon template; no icons shown");
        return;
    }
    // The icons stand upright on either side: the game screen moves the whole column for
    // left-handed play, and a column of knives on their side would read as a row of bars.
    for (int i = 0; i < totalKnife; ++i) {
        engine::SceneObject* icon = engine::Engine::Current().Instantiate(*knifeIcon, GetTransform());
        if (!icon)
            continue;
        SetIconColor(icon, activeColor);
        iconList.emplace_back(icon);
    }
}

// Recolours the whole list, so a lower `val` brings icons back: with 5 icons, 3 dims positions 0
// to 2, and a later 2 lights position 2 again.
void KnifeCounter::SetHitedKnife(int val) {
    for (std::size_t i = 0; i < iconList.size(); ++i)
        SetIconColor(iconList[i].Get(), static_cast<int>(i) < val ? deactiveColor : activeColor);
}

}  // namespace Corvane
