#pragma once

#include <memory>

#include "services/FakeAdService.h"
#include "services/FakeGameServices.h"
#include "services/FakeHostBridge.h"

namespace engine {
class Engine;
}

namespace services {

// Installs fresh fakes of the three services for the life of a test, and afterwards removes
// them with every queued callback. With an engine it also adds the ServicesSystem that delivers
// the answers.
//
//   engine::Engine engine;
//   services::FakeServices fakes(&engine);
//   fakes.ads->rewardedAvailable = false;
class FakeServices {
public:
    explicit FakeServices(engine::Engine* engine = nullptr);
    ~FakeServices();
    FakeServices(const FakeServices&) = delete;
    FakeServices& operator=(const FakeServices&) = delete;

    std::shared_ptr<FakeAdService> ads = std::make_shared<FakeAdService>();
    std::shared_ptr<FakeGameServices> games = std::make_shared<FakeGameServices>();
    std::shared_ptr<FakeHostBridge> host = std::make_shared<FakeHostBridge>();
};

}  // namespace services
