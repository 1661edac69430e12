#pragma once
// Periodic unattended checks: the client is started with "/auto" by a systemd user timer, or,
// where no user manager answers, by the launcher vumoScheduler. Called on the user-interface
// thread; each call may run systemctl and waits for it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace schedule {

// Status codes of a registration.
inline constexpr int32_t kOk = 0;
inline constexpr int32_t kFailure = static_cast<int32_t>(0x80004005);

// Frequencies: 0 daily, 1 weekly, 2 monthly, 3 manual (no timer).
enum Frequency { kDaily = 0, kWeekly = 1, kMonthly = 2, kManual = 3 };

// The task folder and the task's name for a user ("???" when the name cannot be read).
inline constexpr const char* kTaskFolder = "Quorvane Technologies\\VUMO Client";
std::string TaskName(const std::string& userName);

// What the registration needs to know about this process and its user.
struct ScheduleContext {
  std::string clientPath;                // the client program beside the running one
  std::string userName;                  // "" when it cannot be read
  std::function<int64_t()> now;          // seconds since 1970
  static ScheduleContext System();
};

// A start text "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM:SS" as local time; nothing when the text does
// not have that form or names no real date and time.
std::optional<int64_t> ParseStartTime(const std::string& text);

// Registers the periodic check: a systemd user timer, or the launcher fallback when systemctl is
// missing or no user manager answers. Returns kOk or a failure status; on failure `error` (when
// given) receives the cause.
int32_t RegisterScheduledCheck(const std::string& startText, int frequency,
                               const ScheduleContext& context = ScheduleContext::System(),
                               std::string* error = nullptr);
// The same from now on for this user, a failure only traced: the document's hook for a changed
// check frequency.
void RegisterPeriodicCheck(int frequency);

// The launcher path: closes a running launcher, writes "LastRun", "ScheduleType" (and
// "ForceLaunch" when a start text is given) to the HKCU product key (which must exist), the Run
// value and the autostart entry, and starts the launcher. Fails, with the cause in `error`, when
// the user's hive cannot be read whole (it is then left as it is) or any step fails.
int32_t RegisterLauncherFallback(int frequency, const std::string& startText,
                                 const ScheduleContext& context = ScheduleContext::System(),
                                 std::string* error = nullptr);

// Traces `cause`, gives it to `error` (when given) and returns kFailure.
int32_t Failure(std::string* error, const std::string& cause);

// Removes a task (its timer and service); an empty folder or name means this product's folder
// and this user's task. Best effort.
void RemoveScheduledTask(const std::string& folder, const std::string& taskName,
                         const ScheduleContext& context = ScheduleContext::System());

}  // namespace schedule
