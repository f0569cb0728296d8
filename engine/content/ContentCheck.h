#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/content/Json.h"

namespace engine {

struct ContentCheckResult {
    std::size_t assetsChecked = 0;
    // Each problem once, in the order found.
    std::vector<ContentError> errors;
};

// A check of content that no single loader sees: a file read by a layer above the engine, or a
// rule between files. Layers register theirs from their sources (ENGINE_REGISTER_CONTENT_CHECK).
using ContentCheck = std::function<void(ContentErrors& errors)>;
bool RegisterContentCheck(std::string name, ContentCheck check);

// Loads every scene of the build list, every template and data asset, and every asset that a
// registered kind lists (sprites, sounds, fonts), without running any hook; runs each kind's
// verifier on what loaded, then every registered check. Every error line written meanwhile is a
// problem: each is logged once as "FILE:LINE: JSON-PATH: message" and returned. Needs a current
// engine; sounds are decoded only when a mixer is open (the checker opens one). Without
// `registeredChecks` only the engine's own loading is checked (content made for the engine's
// tests, which is no game's).
ContentCheckResult CheckContent(bool registeredChecks = true);

#define ENGINE_REGISTER_CONTENT_CHECK(name, check) \
    [[maybe_unused]] static const bool ENGINE_CONTENT_CHECK_CONCAT(registeredCheck_, __LINE__) = \
        ::engine::RegisterContentCheck(name, check)
#define ENGINE_CONTENT_CHECK_CONCAT_INNER(a, b) a##b
#define ENGINE_CONTENT_CHECK_CONCAT(a, b) ENGINE_CONTENT_CHECK_CONCAT_INNER(a, b)

}  // namespace engine
