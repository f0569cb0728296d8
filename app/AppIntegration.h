#pragma once

#include "framework/Singleton.h"

namespace Corvane {

// Starts the two outside services when the application starts (the advertising service and
// the game-services sign-in) and records how far they have come, so that the launch scene can
// wait for both answers before it loads the main scene. Lives in the launch scene and survives
// into the main scene.
class AppIntegration : public Pellmoor::MonoSingleton<AppIntegration> {
public:
    // The advertising service has reported that its start-up is complete.
    bool AdsInitialized() const { return adsInitialized; }
    // 0 = no answer yet, 1 = signed in, 2 = sign-in failed.
    int GameServiceLoginStatus() const { return gameServiceLoginStatus; }

    // Signs in unless the client already is; no retry.
    void GameServiceLogin();
    // The game-services client's leaderboards view.
    void ShowLeaderboard();

protected:
    void Start() override;

private:
    bool adsInitialized = false;
    int gameServiceLoginStatus = 0;
};

}  // namespace Corvane
