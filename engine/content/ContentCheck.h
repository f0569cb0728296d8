#pragma once

#include <cstddef>
#include <vector>

#include "engine/content/Json.h"

namespace engine {

struct ContentCheckResult {
    std::size_t assetsChecked = 0;
    std::vector<ContentError> errors;
};

// Loads every scene of the build list, every template and data asset, and every asset that a
// registered kind lists (sprites, sounds, fonts), without running any hook. Each problem is
// logged as "FILE:LINE: JSON-PATH: message" and returned. Needs a current engine.
ContentCheckResult CheckContent();

}  // namespace engine
