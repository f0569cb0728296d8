/*
 * Makes type names readable by demangling them through the C++ ABI library and, separately,
 * cutting off their namespaces.
 */
#include "engine/core/Object.h"

#include <cxxabi.h>

#include <cstdlib>

namespace engine {

std::string DemangleTypeName(const char* mangled) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string out = status == 0 && demangled ? demangled : mangled;
    // The demangler allocates its result with malloc, so it is freed once copied; free accepts the
    // null left by a failure.
    std::free(demangled);
    return out;
}

std::string ShortTypeName(const std::string& qualified) {
    // Skip namespaces but not the "::" inside template arguments.
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i + 1 < qualified.size(); ++i) {
        char c = qualified[i];
        if (c == '<') ++depth;
        if (c == '>') --depth;
        // "a::B<c::D>" moves start to 3 and yields "B<c::D>".
        if (depth == 0 && c == ':' && qualified[i + 1] == ':') start = i + 2;
    }
    return qualified.substr(start);
}

}  // namespace engine
