#pragma once

#include "engine/core/Component.h"
#include "engine/core/Routine.h"

namespace engine {
class Scene;
}

namespace Pellmoor {

// Runs a frame routine for code that is not a component (the expandable list handler): each
// routine gets a scene object of its own, named "routine", that goes away once the routine has
// ended. Stopping the runner (StopAllRoutines) or destroying its object ends the routine early;
// callers whose routine reads their own state do that before they go.
class RoutineRunner : public engine::Component {
public:
    // The runner of the new "routine" object in `scene` (the active scene when null), or null
    // when the routine is empty. The routine runs at once until its first wait.
    static RoutineRunner* Start(engine::Routine routine, engine::Scene* scene = nullptr);

protected:
    // The hook keeps its name beside the static Start above.
    using engine::Component::Start;

private:
    engine::Routine Run(engine::Routine routine);
};

}  // namespace Pellmoor
