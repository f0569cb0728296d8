#pragma once

// The visible area of the main camera in world units, for sizing the target and the knives to
// the screen. Both read 0 when the scene has no camera.
class Utility {
public:
    // Twice the main camera's half-height.
    static float ScreenHeight();
    // ScreenHeight scaled by the game area's width over its height in pixels.
    static float ScreenWidth();
};
