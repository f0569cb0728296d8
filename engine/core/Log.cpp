#include "engine/core/Log.h"

#include <cstdio>

namespace engine {

namespace {
LogCapture* currentCapture = nullptr;
int counts[3] = {0, 0, 0};
void (*listener)(LogLevel, std::string_view) = nullptr;
}  // namespace

void Log::SetListener(void (*l)(LogLevel, std::string_view)) { listener = l; }

std::string Log::Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c < 0x20 || c >= 0x7f) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void Log::Write(LogLevel level, std::string_view message) {
    ++counts[static_cast<int>(level)];
    if (listener) listener(level, message);
    if (currentCapture) {
        currentCapture->lines.push_back({level, std::string(message)});
        return;
    }
    static const char* const prefixes[] = {"", "warning: ", "error: "};
    std::FILE* out = level == LogLevel::Info ? stdout : stderr;
    std::fprintf(out, "%s%.*s\n", prefixes[static_cast<int>(level)], static_cast<int>(message.size()),
                 message.data());
    std::fflush(out);
}

int Log::Count(LogLevel level) { return counts[static_cast<int>(level)]; }

LogCapture::LogCapture() : previous(currentCapture) { currentCapture = this; }

LogCapture::~LogCapture() { currentCapture = previous; }

bool LogCapture::Contains(LogLevel level, std::string_view text) const {
    for (const auto& line : lines) {
        if (line.level == level && line.text.find(text) != std::string::npos) return true;
    }
    return false;
}

int LogCapture::CountOf(LogLevel level) const {
    int n = 0;
    for (const auto& line : lines) n += line.level == level;
    return n;
}

}  // namespace engine
