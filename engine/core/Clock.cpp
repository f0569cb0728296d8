/*
 * Converts between calendar fields and counts of days or seconds, formats and parses dates, and
 * supplies the current local time. Date arithmetic goes through the counts: fields become seconds,
 * an offset is added, and the sum is split back into fields. Clock::Now returns the shared
 * injected moment while one is set and reads the system time otherwise.
 */
#include "engine/core/Clock.h"

#include <ctime>

namespace engine {

namespace {
std::optional<LocalDateTime> injected;

std::string Pad(int value, int width) {
    std::string s = std::to_string(value);
    while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
    return s;
}

// Days from civil date, after Howard Hinnant's algorithm.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count as the end of the previous year, which puts the leap day last. 1
    // January 1970 gives y 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 -
    // 719468 is 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    // Subtracting 146096 makes the division round down for negative values: z = -1 gives era -1
    // and doe 146096, so doe stays non-negative.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}
}  // namespace

std::string LocalDateTime::Format(const std::string& pattern) const {
    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        // Case matters: MM is the month, mm the minute. A token cut short by the end of the
        // pattern doesn't match and is copied as text.
        auto starts = [&](const char* token) { return pattern.compare(i, std::char_traits<char>::length(token), token) == 0; };
        if (starts("yyyy")) { out += Pad(year, 4); i += 4; }
        else if (starts("MM")) { out += Pad(month, 2); i += 2; }
        else if (starts("dd")) { out += Pad(day, 2); i += 2; }
        else if (starts("HH")) { out += Pad(hour, 2); i += 2; }
        else if (starts("mm")) { out += Pad(minute, 2); i += 2; }
        else if (starts("ss")) { out += Pad(second, 2); i += 2; }
        else out += pattern[i++];
    }
    return out;
}

std::optional<LocalDateTime> LocalDateTime::ParseDate(const std::string& s) {
    if (s.size() != 8) return std::nullopt;
    // std::stoi would accept a sign or leading spaces, so only digits get that far.
    for (char c : s)
        if (c < '0' || c > '9') return std::nullopt;
    LocalDateTime d;
    d.year = std::stoi(s.substr(0, 4));
    d.month = std::stoi(s.substr(4, 2));
    d.day = std::stoi(s.substr(6, 2));
    if (d.month < 1 || d.month > 12 || d.day < 1) return std::nullopt;
    // Round trip through the day number rejects 31 April and 29 February of common years.
    int y, m, dd;
    CivilFromDays(d.DayNumber(), y, m, dd);
    if (y != d.year || m != d.month || dd != d.day) return std::nullopt;
    return d;
}

std::int64_t LocalDateTime::DayNumber() const {
    return DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
}

std::int64_t LocalDateTime::CalendarSeconds() const {
    return DayNumber() * 86400 + hour * 3600 + minute * 60 + second;
}

LocalDateTime LocalDateTime::FromCalendarSeconds(std::int64_t seconds) {
    // Rounds down, so that rest stays within 0..86399. For -1 second, days is -1 and rest 86399:
    // 31 December 1969, 23:59:59.
    std::int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    std::int64_t rest = seconds - days * 86400;
    LocalDateTime d;
    CivilFromDays(days, d.year, d.month, d.day);
    d.hour = static_cast<int>(rest / 3600);
    d.minute = static_cast<int>(rest % 3600 / 60);
    d.second = static_cast<int>(rest % 60);
    return d;
}

LocalDateTime Clock::Now() {
    if (injected) return *injected;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

void Clock::Set(const LocalDateTime& moment) { injected = moment; }
// The clock stands still afterwards, even when it was following the system: the moved moment stays
// injected until UseSystemClock.
void Clock::Advance(std::int64_t seconds) { injected = Now().AddSeconds(seconds); }
void Clock::UseSystemClock() { injected.reset(); }
bool Clock::IsInjected() { return injected.has_value(); }

}  // namespace engine
