#include "gameplay/KnifeCounter.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/SceneObject.h"
#include "engine/tween/Tween.h"
#include "engine/ui/UIImage.h"
#include "gameplay/GameManager.h"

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
    const GameManager* manager = GameManager::Instance();
    const bool leftHand = manager && manager->LeftHand();
    for (int i = 0; i < totalKnife; ++i) {
        engine::SceneObject* icon = engine::Engine::Current().Instantiate(*knifeIcon, GetTransform());
        if (!icon)
            continue;
        if (leftHand)
            engine::Tween::RotateZ(icon, -90, 0);
        SetIconColor(icon, activeColor);
        iconList.emplace_back(icon);
    }
}

void KnifeCounter::SetHitedKnife(int val) {
    for (std::size_t i = 0; i < iconList.size(); ++i)
        SetIconColor(iconList[i].Get(), static_cast<int>(i) < val ? deactiveColor : activeColor);
}

}  // namespace Corvane
