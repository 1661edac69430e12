#pragma once
// The systemd user units that stand for a scheduled task: a oneshot .service that runs the
// client with "/auto" and a .timer with the task's trigger.
#include <cstdint>
#include <optional>
#include <string>

namespace schedule {

// `text` escaped as `systemd-escape` does: "/" becomes "-", characters other than ASCII letters,
// digits, ":", "_" and "." (and a leading ".") become "\xNN".
std::string SystemdEscape(const std::string& text);

// The unit name (without suffix) of a task: folder and name joined as a path, then escaped.
std::string UnitName(const std::string& folder, const std::string& taskName);

// The trigger of a task, as the task scheduler would hold it.
struct Trigger {
  int64_t start = 0;         // start boundary, seconds since 1970
  int64_t end = 0;           // end boundary: the start's local date and time one year later
  std::string calendar;      // systemd OnCalendar expression
};

// The trigger for a frequency (0 daily, 1 weekly, 2 monthly) at `now`, with an optional start
// time; nothing for other frequencies.
std::optional<Trigger> MakeTrigger(int frequency, int64_t now, std::optional<int64_t> start);

std::string ServiceUnit(const std::string& taskPath, const std::string& clientPath,
                        const std::optional<Trigger>& trigger);
std::string TimerUnit(const std::string& unitName, const Trigger& trigger);

// Folder of the user's units: $XDG_CONFIG_HOME/systemd/user.
std::string UserUnitDirectory();

}  // namespace schedule
