/*
 * Carries each log line from the static Log calls to a file and the console, with SDL's log in
 * between. Write counts the line, shows it to the listener, then either hands it to the newest
 * capture or passes it to SDL, which calls Output back. Output writes the file first and then the
 * console if the level is high enough. Both ends share one Sink, whose mutex covers the open file,
 * its size and the console level. SDL's own messages enter at Output, so they reach neither the
 * counts, the listener nor a capture.
 */
#include "engine/core/Log.h"

#include <SDL_log.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

namespace engine {

namespace {

LogCapture* currentCapture = nullptr;
int counts[3] = {0, 0, 0};
void (*listener)(LogLevel, std::string_view) = nullptr;

// A file past this size is set aside during a run, so a long session cannot fill the disk.
constexpr long kRotateBytes = 4L * 1024 * 1024;
// Older files kept beside the current one: corvane.log.1 (the previous run), corvane.log.2.
constexpr int kKeptFiles = 2;

struct Sink {
    std::mutex mutex;
    LogLevel consoleLevel = LogLevel::Warning;
    std::string filePath;
    std::FILE* file = nullptr;
    long written = 0;
    SDL_LogOutputFunction platformOutput = nullptr;
    void* platformData = nullptr;
};

// Built on first use, so logging from another file's static initialiser finds a ready sink.
Sink& TheSink() {
    static Sink sink;
    return sink;
}

// SDL priorities rise with severity, so critical lands on Error, and debug or verbose on Info.
LogLevel LevelOf(SDL_LogPriority priority) {
    if (priority >= SDL_LOG_PRIORITY_ERROR)
        return LogLevel::Error;
    if (priority >= SDL_LOG_PRIORITY_WARN)
        return LogLevel::Warning;
    return LogLevel::Info;
}

// corvane.log → .1 → .2; the oldest goes.
void ShiftFiles(const std::string& path) {
    std::error_code ec;
    // Runs from the highest number down so no file is overwritten before it has moved: with two
    // kept, .1 becomes .2 first, then the current file becomes .1.
    for (int i = kKeptFiles; i >= 1; --i) {
        const std::string from = i == 1 ? path : path + "." + std::to_string(i - 1);
        if (std::filesystem::exists(from, ec))
            std::filesystem::rename(from, path + "." + std::to_string(i), ec);
    }
}

// The caller holds the sink's mutex.
void WriteFileLine(Sink& sink, const char* prefix, const char* message) {
    if (!sink.file)
        return;
    char stamp[32] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local))
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &local);
    const int n = std::fprintf(sink.file, "%s%s%s\n", stamp, prefix, message);
    std::fflush(sink.file);
    sink.written += n > 0 ? n : 0;
    // Tested after the write, so a file can pass the limit by its last line. If reopening fails,
    // file is null and later lines skip the file.
    if (sink.written > kRotateBytes) {
        std::fclose(sink.file);
        ShiftFiles(sink.filePath);
        sink.file = std::fopen(sink.filePath.c_str(), "w");
        sink.written = 0;
    }
}

// Must not log anything itself: the line would come back here and wait on the mutex already held.
void SDLCALL Output(void* /*userdata*/, int /*category*/, SDL_LogPriority priority, const char* message) {
    Sink& sink = TheSink();
    std::lock_guard lock(sink.mutex);
    const LogLevel level = LevelOf(priority);
    static const char* const prefixes[] = {"", "warning: ", "error: "};
    const char* prefix = prefixes[static_cast<int>(level)];
    WriteFileLine(sink, prefix, message);
    if (static_cast<int>(level) < static_cast<int>(sink.consoleLevel))
        return;
#if defined(__ANDROID__) || defined(__EMSCRIPTEN__)
    // The platform's own log (logcat, the browser console) is the console there.
    if (sink.platformOutput)
        sink.platformOutput(sink.platformData, SDL_LOG_CATEGORY_APPLICATION, priority, message);
#else
    std::FILE* out = level == LogLevel::Info ? stdout : stderr;
    std::fprintf(out, "%s%s\n", prefix, message);
    std::fflush(out);
#endif
}

// Every line goes through SDL's log with its priority, and SDL's own lines come the same way.
void InstallOutput() {
    static std::once_flag once;
    std::call_once(once, [] {
        Sink& sink = TheSink();
        // The platform's function has to be fetched before ours replaces it.
        SDL_LogGetOutputFunction(&sink.platformOutput, &sink.platformData);
        SDL_LogSetAllPriority(SDL_LOG_PRIORITY_INFO);
        SDL_LogSetOutputFunction(Output, nullptr);
    });
}

SDL_LogPriority PriorityOf(LogLevel level) {
    switch (level) {
        case LogLevel::Error:
            return SDL_LOG_PRIORITY_ERROR;
        case LogLevel::Warning:
            return SDL_LOG_PRIORITY_WARN;
        case LogLevel::Info:
            break;
    }
    return SDL_LOG_PRIORITY_INFO;
}

}  // namespace

void Log::SetListener(void (*l)(LogLevel, std::string_view)) { listener = l; }

std::string Log::Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        // Bytes are taken as unsigned, so é in UTF-8 becomes \xc3\xa9 and a newline \x0a.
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
    // Captured lines have already been counted, but reach neither the file nor the console.
    if (currentCapture) {
        currentCapture->lines.push_back({level, std::string(message)});
        return;
    }
    InstallOutput();
    // The view may lack a terminating null, hence the copy; "%s" keeps percent signs in the
    // message from being read as formats.
    SDL_LogMessage(SDL_LOG_CATEGORY_APPLICATION, PriorityOf(level), "%s", std::string(message).c_str());
}

int Log::Count(LogLevel level) { return counts[static_cast<int>(level)]; }

void Log::SetConsoleLevel(LogLevel level) {
    InstallOutput();
    Sink& sink = TheSink();
    std::lock_guard lock(sink.mutex);
    sink.consoleLevel = level;
}

LogLevel Log::ConsoleLevel() {
    Sink& sink = TheSink();
    std::lock_guard lock(sink.mutex);
    return sink.consoleLevel;
}

bool Log::OpenFile(const std::string& path) {
    InstallOutput();
    Sink& sink = TheSink();
    {
        // The lock ends with this block because the warning below goes through Output, which takes
        // the same mutex.
        std::lock_guard lock(sink.mutex);
        if (sink.file)
            std::fclose(sink.file);
        sink.file = nullptr;
        sink.filePath = path;
        sink.written = 0;
        if (!path.empty()) {
            // The previous run's lines are kept as corvane.log.1.
            std::error_code ec;
            // For a missing file the size comes back as a huge value with ec set, so both tests
            // are needed. An empty file is not shifted, which spares the older ones.
            if (std::filesystem::file_size(path, ec) > 0 && !ec)
                ShiftFiles(path);
            sink.file = std::fopen(path.c_str(), "w");
        }
    }
    if (!path.empty() && !sink.file) {
        Warning("log: cannot write " + Printable(path) + "; lines go to the console only");
        return false;
    }
    return true;
}

void Log::CloseFile() {
    Sink& sink = TheSink();
    std::lock_guard lock(sink.mutex);
    if (sink.file)
        std::fclose(sink.file);
    sink.file = nullptr;
    sink.filePath.clear();
}

// Captures form a stack through previous, so they must be destroyed in reverse order of creation,
// as scoped locals are.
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
