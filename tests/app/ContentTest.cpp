#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/audio/Audio.h"
#include "engine/content/Assets.h"
#include "engine/content/ContentCheck.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"

// The shipped content loads headless with no error at all.
TEST(ShippedContent, LoadsWithoutAnyError) {
    engine::Content::SetRoot(CORVANE_CONTENT_DIR);
    engine::LogCapture log;
    engine::Engine engine;
    // Sounds decode as in play, on SDL's dummy sound device whatever the environment says.
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    engine.AddSystem<engine::AudioSystem>();
    engine::ContentCheckResult result = engine::CheckContent();
    for (const auto& e : result.errors) ADD_FAILURE() << e.Format();
    EXPECT_EQ(log.CountOf(engine::LogLevel::Error), 0);
    EXPECT_GT(result.assetsChecked, 1u);
}
