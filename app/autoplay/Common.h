#pragma once

#include <optional>

#include "engine/core/Engine.h"
#include "engine/core/Math.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"

namespace engine {
class Button;
class Component;
}  // namespace engine
namespace services {
class LocalAdService;
}

// What the run loop and the soak player share: one frame, how long a popup may take, and how a
// finger finds a widget on the screen.
namespace autoplay {

constexpr float kFrame = 1.0f / 60.0f;
// How long the level-bonus popup gets to move on by itself before the run starts the next stage.
constexpr double kBonusSeconds = 12;

// Screen point of a widget's centre.
std::optional<engine::Vec2> CentreOnScreen(const engine::Component& widget);

// True when a finger on the button's centre would press it: shown, usable, fully faded in and
// not covered by another widget.
bool Usable(const engine::Button* button);

// The first object with a T in the loaded scenes, shown or not.
template <class T>
T* FindAny(const engine::Engine& engine) {
    for (engine::Scene* scene : engine.LoadedScenes())
        for (const auto& object : scene->Objects())
            if (!object->IsDestroying())
                if (T* t = object->GetComponent<T>())
                    return t;
    return nullptr;
}

// The local advertisement stand-in, when that is the one installed.
services::LocalAdService* LocalAds();

}  // namespace autoplay
