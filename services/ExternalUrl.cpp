/*
 * Decides whether an address may leave the game and returns it in a normal form. CheckExternalUrl
 * cuts the text from left to right into scheme, authority and tail, and the first broken rule ends
 * the check with a problem text and an empty url. The character helpers compare plain ASCII
 * ranges, so the outcome does not depend on a locale. Nothing is kept between calls.
 */
#include "services/ExternalUrl.h"

#include <cctype>

#include "engine/core/Log.h"

namespace services {

namespace {

bool IsAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsHex(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

std::string LowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = Lower(c);
    return out;
}

UrlCheck Refused(std::string problem) {
    return {false, "", std::move(problem)};
}

// A host name: dot-separated labels of letters, digits and inner hyphens (IPv4 addresses pass
// as labels of digits).
bool IsHostName(std::string_view host) {
    if (host.empty() || host.size() > 253)
        return false;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = host.find('.', start);
        std::string_view label = host.substr(start, dot == std::string_view::npos ? host.npos : dot - start);
        // "localhost" is a single label and passes. "a..b" and the trailing dot of "a.com." each
        // leave an empty label and are refused.
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        for (char c : label)
            if (!IsAlpha(c) && !IsDigit(c) && c != '-')
                return false;
        if (dot == std::string_view::npos)
            return true;
        start = dot + 1;
    }
}

bool IsIpv6Literal(std::string_view inside) {
    if (inside.size() < 2)
        return false;
    int colons = 0;
    for (char c : inside) {
        if (c == ':')
            ++colons;
        else if (!IsHex(c) && c != '.')
            return false;
    }
    return colons >= 2;
}

// Characters a path, query or fragment may hold besides percent escapes.
bool IsAddressChar(char c) {
    if (IsAlpha(c) || IsDigit(c))
        return true;
    switch (c) {
        case '-':
        case '.':
        case '_':
        case '~':  // unreserved
        case ':':
        case '/':
        case '?':
        case '#':
        case '@':  // general delimiters
        case '!':
        case '$':
        case '&':
        case '\'':
        case '(':
        case ')':  // sub-delimiters
        case '*':
        case '+':
        case ',':
        case ';':
        case '=':
            return true;
        default:
            return false;
    }
}

}  // namespace

UrlCheck CheckExternalUrl(std::string_view url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return Refused("not an absolute address");
    const std::string_view schemeText = url.substr(0, colon);
    // The first character must be a letter. "example.com:80" gets through this loop with
    // "example.com" as its scheme and is refused by the http/https comparison below.
    for (std::size_t i = 0; i < schemeText.size(); ++i) {
        const char c = schemeText[i];
        if (!IsAlpha(c) && (i == 0 || (!IsDigit(c) && c != '+' && c != '-' && c != '.')))
            return Refused("not an absolute address");
    }
    // Schemes and host names are case-insensitive (RFC 3986 3.1, 3.2.2).
    const std::string scheme = LowerCase(schemeText);
    if (scheme != "http" && scheme != "https")
        return Refused("only http and https addresses are opened, not \"" + scheme + ":\"");

    std::string_view rest = url.substr(colon + 1);
    if (rest.substr(0, 2) != "//")
        return Refused("expected \"//\" and a host after \"" + scheme + ":\"");
    rest.remove_prefix(2);

    // The first '/', '?' or '#' ends the authority, so a ':' or '@' further on belongs to the tail
    // and is not taken for a port or a user name. With none of them the tail is empty.
    const std::size_t authorityEnd = rest.find_first_of("/?#");
    const std::string_view authority = rest.substr(0, authorityEnd);
    const std::string_view tail =
        authorityEnd == std::string_view::npos ? std::string_view{} : rest.substr(authorityEnd);
    if (authority.find('@') != std::string_view::npos)
        return Refused("addresses with a user name before the host are not opened");

    std::string_view host = authority;
    std::string_view port;
    // An IPv6 host has colons of its own, so its port is looked for only after the closing
    // bracket: "[::1]:80" gives the host "[::1]" and the port "80".
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos || !IsIpv6Literal(authority.substr(1, close - 1)))
            return Refused("malformed IPv6 host");
        host = authority.substr(0, close + 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                return Refused("malformed host");
            port = after.substr(1);
            if (port.empty())
                return Refused("empty port");
        }
    } else {
        const std::size_t portColon = authority.find(':');
        if (portColon != std::string_view::npos) {
            host = authority.substr(0, portColon);
            port = authority.substr(portColon + 1);
            if (port.empty())
                return Refused("empty port");
        }
        if (host.empty())
            return Refused("no host");
        if (!IsHostName(host))
            return Refused("malformed host name");
    }
    if (!port.empty()) {
        // At most five digits keep the value at 99999 or less, so the sum below cannot overflow
        // before the range test.
        if (port.size() > 5)
            return Refused("malformed port");
        long value = 0;
        for (char c : port) {
            if (!IsDigit(c))
                return Refused("malformed port");
            value = value * 10 + (c - '0');
        }
        if (value < 1 || value > 65535)
            return Refused("port out of range");
    }

    for (std::size_t i = 0; i < tail.size(); ++i) {
        const char c = tail[i];
        if (c == '%') {
            // Both hex digits must lie inside the tail: "%4" at its end is refused, "%41" passes
            // and is stepped over whole.
            if (i + 2 >= tail.size() || !IsHex(tail[i + 1]) || !IsHex(tail[i + 2]))
                return Refused("malformed percent escape");
            i += 2;
            continue;
        }
        if (!IsAddressChar(c))
            return Refused("character not allowed in an address at position " +
                           std::to_string(colon + 3 + authority.size() + i));
    }

    return {true, scheme + "://" + LowerCase(authority) + std::string(tail), ""};
}

std::string PrintableForLog(std::string_view text) {
    return engine::Log::Printable(text);
}

}  // namespace services
