#pragma once
// When the periodic check runs next, for vumoctl status: the systemd user timer's next elapse
// (asked of the user manager), or the launcher's schedule from the user's hive.
#include <cstdint>
#include <optional>
#include <string>

#include "schedule/scheduled_check.h"

namespace schedule {

struct NextRun {
  enum class Via { kNone, kTimer, kLauncher };
  Via via = Via::kNone;
  std::optional<int64_t> at;  // seconds since 1970; nothing when it is not known
  std::string detail;         // the timer's unit, or the launcher's values, or why not known
};

// "@1765600000" (systemctl's unix timestamps) as a time; nothing for "", "n/a" or anything else.
std::optional<int64_t> ParseUnixTimestamp(const std::string& text);

NextRun FindNextRun(const ScheduleContext& context = ScheduleContext::System());

}  // namespace schedule
