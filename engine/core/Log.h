#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

// Information, warning and error lines, written through SDL's log with their priorities (so
// the same lines reach a phone's log and a browser's console). The console shows warnings and
// errors unless told otherwise; a log file, once opened, takes every line. Many lines are part
// of the game's behaviour, so tests capture them with LogCapture instead of letting them print.
class Log {
public:
    static constexpr const char* kFileName = "corvane.log";

    static void Info(std::string_view message) { Write(LogLevel::Info, message); }
    static void Warning(std::string_view message) { Write(LogLevel::Warning, message); }
    static void Error(std::string_view message) { Write(LogLevel::Error, message); }
    static void Write(LogLevel level, std::string_view message);

    // The lowest level shown on the console (default: warnings).
    static void SetConsoleLevel(LogLevel level);
    static LogLevel ConsoleLevel();
    // Every line from now on also goes to this file, with its date and time. The last run's
    // file is kept as PATH.1 (and the one before as PATH.2); a file grown past a few MB during a
    // run is set aside the same way. False (and a warning) when it cannot be written.
    static bool OpenFile(const std::string& path);
    static void CloseFile();

    // Lines written at each level since start-up; the soak checks the error count.
    static int Count(LogLevel level);
    // Outside text made safe to quote in a line: control and non-ASCII bytes as \xNN, so a
    // newline in it cannot start a forged line.
    static std::string Printable(std::string_view text);
    // Sees every line, captured or not (a bug report keeps the recent ones); empty to stop.
    static void SetListener(void (*listener)(LogLevel, std::string_view));
};

struct LogLine {
    LogLevel level;
    std::string text;
};

// While alive, collects every line and keeps it off the console. Captures nest: the newest
// one receives the lines.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<LogLine>& Lines() const { return lines; }
    // True when some line of that level contains the text.
    bool Contains(LogLevel level, std::string_view text) const;
    int CountOf(LogLevel level) const;
    void Clear() { lines.clear(); }

private:
    friend class Log;
    std::vector<LogLine> lines;
    LogCapture* previous = nullptr;
};

}  // namespace engine
