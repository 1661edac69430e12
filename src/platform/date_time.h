#pragma once
// Instants are int64_t seconds since 1970-01-01 00:00 UTC. Dates and times shown to or read from
// people and files are local time. Safe from any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Seconds since 1970 now.
int64_t Now();

// The local date of `time` as "YYYY-MM-DD". Each part is 0 when the instant cannot be shown as a
// local date (before 1970 or past year 9999), so -1 gives "0000-00-00".
std::string LocalDateText(int64_t time);

// `time` as local time with a strftime format; "" when it cannot be converted.
std::string FormatLocalTime(int64_t time, const char* format);

// `time` as UTC in ISO 8601, "YYYY-MM-DDTHH:MM:SSZ"; "" when it cannot be converted.
std::string UtcTimeText(int64_t time);

// Reads "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM:SS" (the whole text, nothing around it) as local time,
// with daylight saving decided by the time zone rules; no time part means midnight. Nothing when
// the text does not have that form or names no real date and time (month 13, 30 February).
std::optional<int64_t> ParseLocalDateTime(std::string_view text);

}  // namespace platform
