#pragma once
// The launcher's schedule as the client's scheduling fallback writes it to the HKCU product key:
// "LastRun" and "ForceLaunch" (8-byte numbers, seconds since 1970) and "ScheduleType" (a period
// letter). Read by the launcher to arm its timer and by vumoctl to show the next run.
#include <cstdint>
#include <optional>

#include "platform/registry_hive.h"

namespace platform {

// Seconds of a period letter ("1", "5", "H", "D", "W", "M"); nothing for any other letter.
std::optional<int64_t> PeriodOf(char16_t letter);

// A value of the HKCU product key that is exactly 8 bytes long, as a little-endian number.
std::optional<int64_t> ReadScheduleNumber(const RegistryHive& hive, const char* name);

struct LauncherSchedule {
  int64_t lastRun = 0;
  int64_t period = 0;
  char16_t letter = 0;
  // The next start: a period after the last run, or the forced start when that is earlier.
  int64_t NextRun(std::optional<int64_t> forceLaunch) const {
    int64_t due = lastRun + period;
    return forceLaunch && *forceLaunch < due ? *forceLaunch : due;
  }
};

// The armed schedule; nothing when "LastRun" or a known "ScheduleType" is missing.
std::optional<LauncherSchedule> ReadLauncherSchedule(const RegistryHive& hive);

}  // namespace platform
