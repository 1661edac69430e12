#include "schedule/scheduled_check.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/date_time.h"
#include "platform/file_text.h"
#include "platform/folders.h"
#include "platform/product.h"
#include "platform/process.h"
#include "platform/trace.h"
#include "schedule/systemd_units.h"

namespace schedule {
namespace {

// Answers of `systemctl --user is-system-running` from a user manager that is there.
bool IsManagerState(const std::string& output) {
  std::string state = output.substr(0, output.find_first_of(" \n"));
  for (const char* known : {"initializing", "starting", "running", "degraded", "maintenance", "stopping"})
    if (state == known) return true;
  return false;
}

// systemctl when a user manager answers through it; "" when the interface is missing.
std::string UserManager() {
  std::string systemctl = platform::FindOnPath("systemctl");
  if (systemctl.empty()) return {};
  auto answer = platform::RunProgramAndWait({systemctl, "--user", "is-system-running"});
  return IsManagerState(answer.out) ? systemctl : std::string();
}

// Runs systemctl for the user's manager; the failure as text, "" when it succeeded.
std::string SystemctlFailure(const std::string& systemctl, std::vector<std::string> args) {
  args.insert(args.begin(), {systemctl, "--user"});
  auto result = platform::RunProgramAndWait(args);
  if (result.exitCode == 0) return {};
  std::string command;
  for (const std::string& arg : args) command += arg + " ";
  return command + "exited with " + std::to_string(result.exitCode);
}

bool Systemctl(const std::string& systemctl, std::vector<std::string> args) {
  std::string failure = SystemctlFailure(systemctl, std::move(args));
  if (!failure.empty()) platform::Trace("schedule: " + failure);
  return failure.empty();
}

// Stops and forgets the task's units (whatever is there).
void RemoveUnits(const std::string& systemctl, const std::string& unit) {
  std::string folder = UserUnitDirectory();
  std::error_code ignored;
  if (std::filesystem::exists(folder + "/" + unit + ".timer"))
    Systemctl(systemctl, {"disable", "--now", unit + ".timer"});
  std::filesystem::remove(folder + "/" + unit + ".timer", ignored);
  std::filesystem::remove(folder + "/" + unit + ".service", ignored);
}

// Writes a unit file; the failure as text, "" when it was written.
std::string WriteUnit(const std::string& path, const std::string& text) {
  if (platform::WriteFileAtomically(path, text)) return {};
  return "cannot write " + path + ": " + std::strerror(errno);
}

}  // namespace

std::string TaskName(const std::string& userName) {
  return "New Message Check - " + (userName.empty() ? std::string("???") : userName);
}

ScheduleContext ScheduleContext::System() {
  ScheduleContext context;
  context.clientPath = platform::ProgramDirectory() + "/" + platform::kClientProgramName;
  if (std::string name = platform::UserName(); name.size() <= 256) context.userName = name;
  context.now = platform::Now;
  return context;
}

std::optional<int64_t> ParseStartTime(const std::string& text) {
  return platform::ParseLocalDateTime(text);
}

int32_t Failure(std::string* error, const std::string& cause) {
  platform::Trace("schedule: " + cause);
  if (error) *error = cause;
  return kFailure;
}

void RegisterPeriodicCheck(int frequency) { RegisterScheduledCheck("", frequency); }

int32_t RegisterScheduledCheck(const std::string& startText, int frequency,
                               const ScheduleContext& context, std::string* error) {
  std::string systemctl = UserManager();
  if (systemctl.empty()) return RegisterLauncherFallback(frequency, startText, context, error);

  std::string taskName = TaskName(context.userName);
  std::string unit = UnitName(kTaskFolder, taskName);
  std::string folder = UserUnitDirectory();
  RemoveUnits(systemctl, unit);  // a registration replaces the task of the same name
  if (!platform::CreateDirectories(folder))
    return Failure(error, "cannot create " + folder + ": " + std::strerror(errno));

  std::optional<int64_t> start = startText.empty() ? std::nullopt : ParseStartTime(startText);
  std::optional<Trigger> trigger = MakeTrigger(frequency, context.now(), start);
  std::string taskPath = std::string(kTaskFolder) + "\\" + taskName;
  std::string path = folder + "/" + unit;
  std::string failure =
      WriteUnit(path + ".service", ServiceUnit(taskPath, context.clientPath, trigger));
  if (failure.empty() && trigger) failure = WriteUnit(path + ".timer", TimerUnit(unit, *trigger));
  if (failure.empty()) failure = SystemctlFailure(systemctl, {"daemon-reload"});
  // Without a trigger (manual checks) the service is installed but never starts by itself.
  if (failure.empty() && trigger)
    failure = SystemctlFailure(systemctl, {"enable", "--now", unit + ".timer"});
  return failure.empty() ? kOk : Failure(error, failure);
}

void RemoveScheduledTask(const std::string& folder, const std::string& taskName,
                         const ScheduleContext& context) {
  std::string unit = UnitName(folder.empty() ? std::string(kTaskFolder) : folder,
                              taskName.empty() ? TaskName(context.userName) : taskName);
  std::string unitFolder = UserUnitDirectory();
  // Every start asks for the older assistant's task to go: the user manager is asked only when
  // there is a task to remove, so a start never waits for it otherwise.
  if (!std::filesystem::exists(unitFolder + "/" + unit + ".service") &&
      !std::filesystem::exists(unitFolder + "/" + unit + ".timer"))
    return;
  std::string systemctl = UserManager();
  if (systemctl.empty()) return;
  RemoveUnits(systemctl, unit);
  Systemctl(systemctl, {"daemon-reload"});
}

}  // namespace schedule
