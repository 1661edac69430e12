/*
 * Works out when the periodic check runs next. FindNextRun takes the systemd timer when its unit
 * file exists in the user unit folder, else the launcher's values in the user's hive. For the
 * timer, systemctl is asked for the next elapse as a unix timestamp, which ParseUnixTimestamp
 * reads.
 */
#include "schedule/next_run.h"

#include <filesystem>

#include "platform/date_time.h"
#include "platform/launcher_schedule.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "schedule/systemd_units.h"

namespace schedule {
namespace {

constexpr int kSystemctlTimeoutMs = 5000;

NextRun FromTimer(const std::string& unit) {
  // detail starts as the timer unit's name and gains a note whenever the time stays unknown.
  NextRun next{NextRun::Via::kTimer, std::nullopt, unit + ".timer"};
  std::string systemctl = platform::FindOnPath("systemctl");
  if (systemctl.empty()) {
    next.detail += " (systemctl is missing: the next elapse is not known)";
    return next;
  }
  auto answer = platform::RunProgramAndWait({systemctl, "--user", "show", unit + ".timer",
                                             "--property=NextElapseUSecRealtime", "--value",
                                             "--timestamp=unix"},
                                            kSystemctlTimeoutMs);
  // A non-zero exit or an answer that is not "@digits", such as "n/a", leaves `at` empty.
  next.at = answer.exitCode == 0 ? ParseUnixTimestamp(platform::Trim(answer.out))
                                 : std::nullopt;
  if (!next.at) next.detail += " (the user manager gave no next elapse)";
  return next;
}

NextRun FromLauncher() {
  platform::RegistryHive hive = platform::LoadHive(platform::RegistryRoot::CurrentUser);
  auto schedule = platform::ReadLauncherSchedule(hive);
  // With no launcher schedule in the hive the result is Via::kNone with no time.
  if (!schedule) return {};
  auto force = platform::ReadScheduleNumber(hive, "ForceLaunch");
  std::string detail = "vumoScheduler: ScheduleType " +
                       std::string(1, static_cast<char>(schedule->letter)) + ", LastRun " +
                       platform::UtcTimeText(schedule->lastRun);
  if (force) detail += ", ForceLaunch " + platform::UtcTimeText(*force);
  return {NextRun::Via::kLauncher, schedule->NextRun(force), detail};
}

}  // namespace

std::optional<int64_t> ParseUnixTimestamp(const std::string& text) {
  // At most 17 characters allows '@' and 16 digits, so the sum below cannot overflow int64_t;
  // "@1765600000" gives 1765600000.
  if (text.size() < 2 || text.size() > 17 || text[0] != '@') return std::nullopt;
  int64_t seconds = 0;
  for (size_t i = 1; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    seconds = seconds * 10 + (text[i] - '0');
  }
  return seconds;
}

NextRun FindNextRun(const ScheduleContext& context) {
  std::string unit = UnitName(kTaskFolder, TaskName(context.userName));
  // The unit file on disk decides the path, without asking the user manager.
  if (std::filesystem::exists(UserUnitDirectory() + "/" + unit + ".timer")) return FromTimer(unit);
  return FromLauncher();
}

}  // namespace schedule
