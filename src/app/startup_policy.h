#pragma once
// The start-up steps that depend on the rest of the system: the old-system warning, the schedule
// switch, the logon start, the reset switch and the one-time takeover of the OEM's older
// assistant. Each returns false when start-up must end. Toolkit-free; user-interface thread.
#include <functional>
#include <string>

#include "app/command_line.h"
#include "engine/startup_state.h"
#include "store/database.h"
#include "store/settings.h"

namespace app {

struct PolicyHooks {
  std::function<bool(int, int, int)> osVersionAtLeast;
  // Shows the warning dialog; true to continue, and `dontShowAgain` when its box was ticked.
  std::function<bool(bool& dontShowAgain)> showVersionWarning;
  std::function<void(const std::string& startText, int frequency)> registerScheduledCheck;
  std::function<void(const std::string& folder, const std::string& taskName)> removeScheduledTask;
  std::function<bool()> oobeComplete;
  std::function<bool()> networkAvailable;
};

bool VersionWarning(const WOXACommandLineInfo& cmd, store::Settings& settings, const PolicyHooks& hooks);
bool ScheduleSwitch(const WOXACommandLineInfo& cmd, const PolicyHooks& hooks);
// A logon start continues as an unattended one (autoRun set) only for a user not opted in, on a
// set-up machine with a network.
bool LogonStart(WOXACommandLineInfo& cmd, const store::Settings& settings, const PolicyHooks& hooks);
void ResetSwitch(const WOXACommandLineInfo& cmd, store::Database& db);

// "<data home>/Vesk/Vesk Assist/murmex.dat" ("" when there is no data folder).
std::string OlderAssistantDatabasePath();

struct MigrationResult {
  bool migrated = false;
  store::RecordsByManufacturer records;
};

// Reads the older assistant's store once and deletes it. A store that cannot be opened (the
// older product still running) is left alone and nothing is migrated.
MigrationResult MigrateOlderAssistant(const std::string& path, store::Settings& settings);

// Runs the migration step of start-up and applies its result to the start-up state. Without a
// display (`withDisplay` false) the start builds no document to store what was read, so the
// older store is left for the next start with one.
void ApplyMigration(const std::string& path, store::Settings& settings,
                    engine::StartupState& state, const PolicyHooks& hooks, bool withDisplay);

// What the reset-and-restart needs from the running program.
struct RestartHooks {
  std::function<void()> closeMainWindow;              // posts the close request
  std::function<void()> releaseInstanceLock;          // so the new process becomes the first
  std::function<bool(const std::string&)> startProgram;  // the program's own path, no arguments
};

// The user's product key is the program's profile: it exists from the first start on, so the
// launcher's schedule (which only opens it) can be written on a fresh installation. Where no
// installer recorded the program's path in the machine's key (a package installs files only),
// the user's key gets `programPath` as "InstallPath", for the launcher to find the client.
void CreateUserProductKey(const std::string& programPath);

// Resets the client: the main window closes, the store file is deleted (uncommitted changes
// rolled back) and the program starts again with an empty store. A failed start is ignored.
void RestartFresh(store::Database& db, const std::string& programPath, const RestartHooks& hooks);

}  // namespace app
