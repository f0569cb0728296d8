#pragma once

#include <string>

#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/UIButton.h"

namespace Corvane {

// Screens and popups name their buttons as authored fields and bind the handlers here, once,
// when they are initialised. A button the layout left out is reported with the owner and the
// field, and the rest of the screen keeps working.
template <class Owner, class... Args>
void BindButton(Owner& owner, const engine::Ref<engine::Button>& button, const char* field,
                void (Owner::*handler)(Args...), Args... args) {
    engine::Button* target = button.Get();
    if (!target) {
        engine::Log::Error(owner.GetSceneObject()->Name() + ": the button '" + field + "' is not set");
        return;
    }
    engine::Ref<Owner> self(&owner);
    target->AddListener([self, handler, args...] {
        if (Owner* o = self.Get())
            (o->*handler)(args...);
    });
}

}  // namespace Corvane
