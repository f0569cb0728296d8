#pragma once

#include <utility>

#include "engine/core/Object.h"
#include "engine/tween/Tween.h"
#include "engine/ui/UIFadeGroup.h"
#include "framework/Motion.h"
#include "framework/PopupManager.h"
#include "framework/SoundManager.h"

namespace Corvane {

// Steps the game's screens and popups share.

inline void PlaySound(const char* id) {
    if (auto* sound = Pellmoor::SoundManager::Instance())
        sound->Play(id);
}

inline void ShowPopup(const char* id, const Pellmoor::PopupData& data = {},
                      Pellmoor::Popup::PopupClosed closed = nullptr) {
    if (auto* popups = Pellmoor::PopupManager::Instance())
        popups->Show(id, data, std::move(closed));
}

// Alpha, interactable and blocks-input of a group at once; nothing for an absent group.
inline void SetGroup(const engine::Ref<engine::FadeGroup>& group, float alpha, bool live) {
    if (engine::FadeGroup* g = group.Get()) {
        g->SetAlpha(alpha);
        g->SetInteractable(live);
        g->SetBlocksInput(live);
    }
}

// A fade of the group's alpha with the tween library, bound to the group; shortened with
// reduced motion.
inline engine::Tween FadeTo(engine::FadeGroup* group, float alpha, float duration) {
    engine::Ref<engine::FadeGroup> g(group);
    return engine::Tween::To(
        group, [g] { return g ? g->Alpha() : 0.0f; },
        [g](float a) {
            if (g)
                g->SetAlpha(a);
        },
        alpha, Pellmoor::Motion::Seconds(duration));
}

// Makes the group take input and fades it in.
inline engine::Tween Reveal(const engine::Ref<engine::FadeGroup>& group, float duration) {
    engine::FadeGroup* g = group.Get();
    if (!g)
        return {};
    g->SetInteractable(true);
    g->SetBlocksInput(true);
    return FadeTo(g, 1, duration);
}

}  // namespace Corvane
