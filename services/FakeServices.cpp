/*
 * Ties the installed fakes to this object's lifetime, resetting Services before installing them
 * and again on destruction.
 */
#include "services/FakeServices.h"

#include "services/Services.h"

namespace services {

FakeServices::FakeServices(engine::Engine* engine) {
    Services::Reset();
    Services::SetAds(ads);
    Services::SetGames(games);
    Services::SetHost(host);
    if (engine)
        Services::AttachTo(*engine);
}

FakeServices::~FakeServices() {
    Services::Reset();
}

}  // namespace services
