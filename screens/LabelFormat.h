#pragma once

#include <string>

namespace Corvane {

// A label authored in the content with "{}" where the number goes ("STAGE {}"), so a translation
// changes only content files. Without "{}" the number follows the text after a space.
inline std::string FormatLabel(const std::string& format, int number) {
    const std::string value = std::to_string(number);
    const std::size_t at = format.find("{}");
    if (at == std::string::npos)
        return format.empty() ? value : format + " " + value;
    return format.substr(0, at) + value + format.substr(at + 2);
}

}  // namespace Corvane
