/*
 * Reads a file's birth time, write time and size with statx and converts Unix seconds to and from
 * the desktop's file-time units (100 ns ticks since 1601). ReadFileAttributes turns statx failures
 * into the two not-found kinds, checking the parent folder to tell a missing file from a missing
 * folder. FileTimeText turns a file time back into UTC text through a days-to-civil-date
 * conversion.
 */
#include "platform/file_attributes.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

namespace platform {
namespace {

// Seconds between 1601-01-01 and 1970-01-01 UTC, used in both directions of the conversion.
constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
constexpr uint64_t kTicksPerSecond = 10000000;

// Days since 1970-01-01 to a civil date (proleptic Gregorian calendar).
void CivilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day) {
  // Shifts the count so that each year starts on 1 March, which makes the leap day the year's last
  // day. Eras are 400 years of 146097 days. Example: days 0 gives era 4, dayOfEra 135080,
  // yearOfEra 369, dayOfYear 306 and mp 10, so the date is month 1, day 1, year 1969+1 = 1970.
  days += 719468;
  // Floor division, so negative shifted counts fall into earlier eras instead of rounding toward
  // zero.
  int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  auto dayOfEra = static_cast<unsigned>(days - era * 146097);
  unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  year = static_cast<int64_t>(yearOfEra) + era * 400;
  unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  unsigned mp = (5 * dayOfYear + 2) / 153;
  day = dayOfYear - (153 * mp + 2) / 5 + 1;
  // Months counted from March (mp 0) map back to 1..12, and January and February then belong to
  // the next year.
  month = mp < 10 ? mp + 3 : mp - 9;
  year += month <= 2;
}

// The folder part of a path is missing (or not a folder): the path, not the file, is not found.
bool ParentMissing(const std::string& path) {
  // A path with no '/' is treated as having its folder present, so ENOENT there gives
  // FileNotFound.
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return false;
  // A file directly under the root has "/" as its parent.
  std::string parent = slash == 0 ? "/" : path.substr(0, slash);
  struct stat info {};
  return stat(parent.c_str(), &info) != 0 || !S_ISDIR(info.st_mode);
}

}  // namespace

uint64_t ToFileTime(int64_t seconds, uint32_t nanoseconds) {
  // Instants before 1601 give 0 instead of wrapping the unsigned result. Example: 0 s, 0 ns gives
  // 116444736000000000.
  if (seconds < -kSecondsFrom1601To1970) return 0;
  return static_cast<uint64_t>(seconds + kSecondsFrom1601To1970) * kTicksPerSecond +
         nanoseconds / 100;
}

FileStatus ReadFileAttributes(const std::string& path, FileAttributes& attributes) {
  struct statx info {};
  // Asks for the birth time as well; stx_mask tells afterwards whether the file system supplied
  // it.
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
    // ENOTDIR means that a component before the last is not a folder.
    if (errno == ENOTDIR) return FileStatus::PathNotFound;
    if (errno != ENOENT) return FileStatus::OtherError;
    // ENOENT does not say which component is missing, so the parent folder is checked.
    return ParentMissing(path) ? FileStatus::PathNotFound : FileStatus::FileNotFound;
  }
  // When no birth time came back, the change time is used as the creation time.
  const statx_timestamp& created = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_ctime;
  attributes.creationTime = ToFileTime(created.tv_sec, created.tv_nsec);
  attributes.lastWriteTime = ToFileTime(info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec);
  attributes.size = info.stx_size;
  return FileStatus::Ok;
}

std::string FileTimeText(uint64_t fileTime) {
  // The desktop's conversion accepts file times below 2^63 only.
  if (fileTime >= (uint64_t{1} << 63)) return {};
  // Sub-second ticks are dropped. File time 0 gives -11644473600 seconds.
  auto seconds = static_cast<int64_t>(fileTime / kTicksPerSecond) - kSecondsFrom1601To1970;
  // Floor division keeps the remainder within a day for times before 1970. Example: seconds -1
  // gives days -1 and rest 86399, which is 1969-12-31T23:59:59.
  int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  int64_t rest = seconds - days * 86400;
  int64_t year;
  unsigned month, day;
  CivilFromDays(days, year, month, day);
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02d:%02d:%02d", static_cast<long long>(year),
                month, day, static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                static_cast<int>(rest % 60));
  return text;
}

}  // namespace platform
