/*
 * Reads the main camera afresh on every call and keeps no size of its own.
 */
#include "gameplay/Utility.h"

#include "engine/render/Camera.h"

float Utility::ScreenHeight() {
    const engine::Camera* camera = engine::Camera::Main();
    return camera ? 2 * camera->orthographicSize : 0.0f;
}

float Utility::ScreenWidth() {
    const engine::Camera* camera = engine::Camera::Main();
    if (!camera || camera->PixelHeight() <= 0)
        return 0.0f;
    // Half-height 5 on 1080 by 1920 pixels gives 10 / 1920 * 1080 = 5.625.
    return ScreenHeight() / static_cast<float>(camera->PixelHeight()) *
           static_cast<float>(camera->PixelWidth());
}
