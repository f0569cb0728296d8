#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace engine {

// A moment on the device's local calendar.
struct LocalDateTime {
    int year = 1970, month = 1, day = 1;  // month 1..12, day 1..31
    int hour = 0, minute = 0, second = 0;

    // "yyyyMMdd" and friends: yyyy, MM, dd, HH, mm, ss are replaced, other characters kept.
    std::string Format(const std::string& pattern) const;
    // Parses exactly "yyyyMMdd"; empty when the text is not a real date.
    static std::optional<LocalDateTime> ParseDate(const std::string& yyyyMMdd);
    // Days since 1970-01-01 of the date (the time is ignored).
    std::int64_t DayNumber() const;
    // Seconds since 1970-01-01 00:00 on a calendar without time zones (for differences).
    std::int64_t CalendarSeconds() const;
    static LocalDateTime FromCalendarSeconds(std::int64_t seconds);
    LocalDateTime AddSeconds(std::int64_t seconds) const { return FromCalendarSeconds(CalendarSeconds() + seconds); }
    bool operator==(const LocalDateTime&) const = default;
};

// The local date and time; tests set it and move it.
class Clock {
public:
    static LocalDateTime Now();
    static void Set(const LocalDateTime& moment);
    static void Advance(std::int64_t seconds);
    // Back to the device's clock.
    static void UseSystemClock();
    static bool IsInjected();
};

}  // namespace engine
