#pragma once

namespace CLI {
class App;
}

namespace services {

struct ServicesOverrides;

// Adds the local services' command-line options (advertisements, sign-in) to the program's
// parser; what they set is gathered in `out` and applied once the configuration file is read.
void AddServicesOptions(CLI::App& cli, ServicesOverrides& out);

}  // namespace services
