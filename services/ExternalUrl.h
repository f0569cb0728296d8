#pragma once

#include <string>
#include <string_view>

namespace services {

// The outcome of checking an address before it leaves the game.
struct UrlCheck {
    bool ok = false;
    std::string url;      // when ok: the address with its scheme and host in lower case
    std::string problem;  // when refused: why, for the log
};

// Accepts only absolute http and https addresses with a plain host name, an IPv4 or a bracketed
// IPv6 host, an optional port, and a path, query and fragment made of the characters an address
// may hold (RFC 3986, with percent escapes). Refused: other schemes, a user name before the host,
// spaces, control or non-ASCII characters, and anything malformed.
UrlCheck CheckExternalUrl(std::string_view url);

// The text with control and non-ASCII bytes escaped as \xNN, fit for a log line.
std::string PrintableForLog(std::string_view text);

}  // namespace services
