#pragma once

#include "engine/core/Math.h"

namespace engine {

// The part of the output that shows the game, in output pixels from the top-left.
struct GameViewport {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const GameViewport&) const = default;
};

// A rectangle: `x`, `y` is the bottom-left corner (y up), in whatever units the call uses.
struct RectF {
    float x = 0, y = 0, width = 0, height = 0;
};

// One quad of a batch (particles): centre and half size in screen points, turned
// counter-clockwise by `degrees`.
struct QuadInstance {
    Vec2 centre;
    Vec2 halfSize;
    float degrees = 0;
    Color color;
};

// A vertex of free geometry: screen point, texture coordinate (0..1, v up) and colour.
struct Vertex {
    Vec2 position;
    Vec2 uv;
    Color color;
};

}  // namespace engine
