#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Component.h"

namespace engine {

class Camera;
class Renderer;

// Base of the components the renderer draws in the world pass (sprite renderers, particle
// systems). While active and enabled they are on one list, drawn by sorting order and, for
// equal orders, in the order they were created.
class RenderComponent : public Component {
public:
    ~RenderComponent() override;

    // Lower orders draw first (further back).
    int sortingOrder = 0;

    // Grows with every render component made (copies included): the tie-break of equal orders.
    std::uint64_t CreationSerial() const { return creationSerial; }

    // Draws this component with the camera; called by the renderer during its world pass.
    virtual void DrawWorld(Renderer& renderer, const Camera& camera) = 0;

    // The active and enabled ones, in no particular order.
    static const std::vector<RenderComponent*>& Live();

protected:
    RenderComponent();
    // Subclasses that override these call the base first.
    void OnEnable() override;
    void OnDisable() override;

private:
    void Unlist();

    std::uint64_t creationSerial;
    std::size_t liveSlot = static_cast<std::size_t>(-1);
};

}  // namespace engine
