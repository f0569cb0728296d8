// Emscripten 3.1.6's C++ library has std::to_chars for integers only. The web build reads this
// before every file (-include) so the floating-point form the engine uses is there too: the
// shortest "%g" text that reads back as the same value, as the standard one gives.
#pragma once

#ifdef __cplusplus
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace std {
inline to_chars_result to_chars(char* first, char* last, float value) {
    char text[32];
    int n = 0;
    for (int precision = 1; precision <= 9; ++precision) {
        n = std::snprintf(text, sizeof text, "%.*g", precision, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value)
            break;
    }
    if (n <= 0 || n > last - first)
        return {last, errc::value_too_large};
    for (int i = 0; i < n; ++i)
        first[i] = text[i];
    return {first + n, errc()};
}
}  // namespace std
#endif
