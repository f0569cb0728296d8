/*
 * Start-up requests advertising initialisation and then the game-services sign-in without waiting
 * for either; each callback records its outcome in a field that the getters expose for polling.
 */
#include "app/AppIntegration.h"

#include "engine/core/Registry.h"
#include "services/AdService.h"
#include "services/GameServices.h"
#include "services/Services.h"

namespace Corvane {

ENGINE_REGISTER_COMPONENT(AppIntegration);

void AppIntegration::Start() {
    // The callback may run after this object is gone, so it tests a Ref before writing.
    engine::Ref<AppIntegration> self(this);
    services::Services::Ads().Initialize([self] {
        if (self)
            self->adsInitialized = true;
    });
    GameServiceLogin();
}

void AppIntegration::GameServiceLogin() {
    if (services::Services::Games().IsSignedIn()) {
        // A player signed in before start-up is an answer too: the launch waits for one.
        gameServiceLoginStatus = 1;
        return;
    }
    engine::Ref<AppIntegration> self(this);
    // Failure is stored as 2 rather than left at 0, so code waiting for a non-zero status still
    // moves on.
    services::Services::Games().SignIn([self](bool success) {
        if (self)
            self->gameServiceLoginStatus = success ? 1 : 2;
    });
}

void AppIntegration::ShowLeaderboard() {
    services::Services::Games().ShowLeaderboards();
}

}  // namespace Corvane
