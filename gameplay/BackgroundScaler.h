#pragma once

#include "engine/core/Component.h"

// Fits the background sprite on its own object to the main camera's view when it is created:
// as tall as the visible area on a portrait screen, as wide on a square or landscape one, and
// centred on the world origin.
class BackgroundScaler : public engine::Component {
public:
    void Scale();

protected:
    void Awake() override { Scale(); }
};
