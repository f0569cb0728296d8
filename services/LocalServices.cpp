/*
 * Builds the desktop services from the configuration and puts them into the registry, the
 * advertising and game services each with an overlay view.
 */
#include "services/LocalServices.h"

#include <memory>

#include "services/AdOverlayView.h"
#include "services/DesktopHostBridge.h"
#include "services/LeaderboardOverlayView.h"
#include "services/LocalAdService.h"
#include "services/LocalGameServices.h"
#include "services/Services.h"

namespace services {

void InstallLocalServices(const ServicesConfig& config) {
    auto ads = std::make_shared<LocalAdService>(config.ads);
    // The view is built from the service that then owns it, so the service has to exist first.
    ads->SetView(std::make_unique<AdOverlayView>(*ads));
    auto games = std::make_shared<LocalGameServices>(config.gameServices);
    games->SetView(std::make_unique<LeaderboardOverlayView>(*games));
    Services::SetAds(std::move(ads));
    Services::SetGames(std::move(games));
    Services::SetHost(std::make_shared<DesktopHostBridge>());
}

}  // namespace services
