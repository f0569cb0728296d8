#pragma once

#include "services/ServicesConfig.h"

namespace services {

// Installs the desktop stand-ins of the three services (LocalAdService and LocalGameServices
// drawn on the services overlay, DesktopHostBridge) into the registry.
void InstallLocalServices(const ServicesConfig& config);

}  // namespace services
