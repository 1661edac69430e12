/*
 * Converts between seconds since 1970 and text: a local date, a formatted local time, a UTC
 * ISO-8601 stamp, and parsing of "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM:SS" as local time. Parsing uses
 * a PCRE2 pattern compiled once on first use and kept for the program's life; each call makes its
 * own match data. The local conversions share ToLocalTm, which refuses negative times and years
 * past 9999, and the formatters then return a fixed or empty text.
 */
#include "platform/date_time.h"

// Has to be defined before pcre2.h is included, to select the 8-bit API.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdio>
#include <ctime>
#include <memory>

namespace platform {
namespace {

// Anchored at both ends, so the whole text must match; the time part is optional but all or
// nothing. Ranges are checked after matching.
constexpr const char* kDatePattern =
    R"(^(?P<year>\d\d\d\d)-(?P<month>\d\d)-(?P<day>\d\d)(?:T(?P<hour>\d\d):(?P<minute>\d\d):(?P<second>\d\d))?$)";

struct CodeDeleter {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

// Compiled once; a compiled pattern may be matched from several threads at a time.
const pcre2_code* DatePattern() {
  // The lambda runs once; if compilation fails the pointer stays null and every parse returns
  // nothing.
  static const std::unique_ptr<pcre2_code, CodeDeleter> code = [] {
    int error = 0;
    PCRE2_SIZE offset = 0;
    return std::unique_ptr<pcre2_code, CodeDeleter>(pcre2_compile(
        reinterpret_cast<PCRE2_SPTR>(kDatePattern), PCRE2_ZERO_TERMINATED, 0, &error, &offset,
        nullptr));
  }();
  return code.get();
}

// The value of a named group of two or four digits; 0 when the group did not take part.
int GroupNumber(const pcre2_code* code, pcre2_match_data* data, std::string_view subject,
                const char* name) {
  int group = pcre2_substring_number_from_name(code, reinterpret_cast<PCRE2_SPTR>(name));
  // A name the pattern lacks gives a negative number, read as 0.
  if (group <= 0) return 0;
  PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
  PCRE2_SIZE start = ovector[2 * group], end = ovector[2 * group + 1];
  // An absent time part leaves its groups unset, so a date alone parses as local midnight.
  if (start == PCRE2_UNSET) return 0;
  int value = 0;
  // The groups hold only digits, so "07" becomes 7.
  for (PCRE2_SIZE i = start; i < end; ++i) value = value * 10 + (subject[i] - '0');
  return value;
}

bool ToLocalTm(int64_t time, std::tm& parts) {
  if (time < 0) return false;
  auto t = static_cast<std::time_t>(time);
  // Years beyond 9999 are refused so the four-digit year formats keep their width.
  return localtime_r(&t, &parts) != nullptr && parts.tm_year + 1900 <= 9999;
}

}  // namespace

std::string LocalDateText(int64_t time) {
  std::tm parts{};
  if (!ToLocalTm(time, parts)) return "0000-00-00";
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday);
  return text;
}

std::string FormatLocalTime(int64_t time, const char* format) {
  std::tm parts{};
  if (!ToLocalTm(time, parts)) return {};
  char text[128];
  // strftime returns 0 when the result does not fit in 128 bytes, which yields an empty string.
  size_t length = std::strftime(text, sizeof text, format, &parts);
  return std::string(text, length);
}

std::string UtcTimeText(int64_t time) {
  std::tm parts{};
  time_t seconds = static_cast<time_t>(time);
  // Unlike the local conversions, negative times are accepted here; only years past 9999 give
  // empty text.
  if (!gmtime_r(&seconds, &parts) || parts.tm_year > 9999 - 1900) return {};
  char text[32];
  return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts));
}

std::optional<int64_t> ParseLocalDateTime(std::string_view text) {
  const pcre2_code* code = DatePattern();
  if (!code) return std::nullopt;
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
      pcre2_match_data_create_from_pattern(code, nullptr));
  if (!data || pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0,
                           data.get(), nullptr) < 0)
    return std::nullopt;
  std::tm parts{};
  parts.tm_year = GroupNumber(code, data.get(), text, "year") - 1900;
  parts.tm_mon = GroupNumber(code, data.get(), text, "month") - 1;
  parts.tm_mday = GroupNumber(code, data.get(), text, "day");
  parts.tm_hour = GroupNumber(code, data.get(), text, "hour");
  parts.tm_min = GroupNumber(code, data.get(), text, "minute");
  parts.tm_sec = GroupNumber(code, data.get(), text, "second");
  // -1 lets mktime decide whether daylight saving applies on that local date.
  parts.tm_isdst = -1;
  std::tm wanted = parts;
  // Month 00 becomes -1 and is refused here; day 00 or day 31 of a 30-day month pass this check
  // and are caught after mktime.
  if (wanted.tm_mon < 0 || wanted.tm_mon > 11 || wanted.tm_hour > 23 || wanted.tm_min > 59 ||
      wanted.tm_sec > 59)
    return std::nullopt;
  std::time_t result = std::mktime(&parts);
  // mktime moves days past the month's end into the next month; such texts name no real date.
  if (parts.tm_mday != wanted.tm_mday || parts.tm_mon != wanted.tm_mon ||
      parts.tm_year != wanted.tm_year)
    return std::nullopt;
  return static_cast<int64_t>(result);
}

}  // namespace platform
