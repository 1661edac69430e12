/*
 * Startup decisions taken from the command-line switches, the settings and the platform hooks;
 * each predicate returns whether startup goes on. It also takes over an older assistant's database
 * once, restarts the program with a fresh database, and creates the per-user product key in the
 * registry.
 */
#include "app/startup_policy.h"

#include "platform/file_text.h"
#include "platform/folders.h"
#include "platform/product.h"
#include "platform/registry.h"
#include "platform/trace.h"
#include "store/message_store.h"

namespace app {

// Checked in order: a new-enough system passes, and so does a warning switched off earlier. A
// silent start (logon or auto-run) stops without asking. Otherwise the user is asked: declining
// stops startup, and ticking "don't show again" stores "0" so later starts pass at once.
bool VersionWarning(const WOXACommandLineInfo& cmd, store::Settings& settings, const PolicyHooks& hooks) {
  if (hooks.osVersionAtLeast(5, 1, 2)) return true;
  if (settings.Get(store::Setting::kShowVersionWarning) == "0") return true;
  if (cmd.startup || cmd.autoRun) return false;
  bool dontShowAgain = false;
  if (!hooks.showVersionWarning(dontShowAgain)) return false;
  if (dontShowAgain) settings.Set(store::Setting::kShowVersionWarning, "0");
  return true;
}

bool ScheduleSwitch(const WOXACommandLineInfo& cmd, const PolicyHooks& hooks) {
  if (!cmd.schedule) return true;
  // The schedule switch only registers the check and ends startup.
  hooks.registerScheduledCheck(cmd.scheduleArgument, 0);
  return false;
}

bool LogonStart(WOXACommandLineInfo& cmd, const store::Settings& settings, const PolicyHooks& hooks) {
  if (!cmd.startup) return true;
  // A logon start goes on only once setup is complete, the network is up and the user has not
  // opted in. It then marks autoRun, which also keeps VersionWarning silent.
  if (!hooks.oobeComplete() || !hooks.networkAvailable()) return false;
  if (settings.OptedIn()) return false;
  cmd.autoRun = true;
  return true;
}

void ResetSwitch(const WOXACommandLineInfo& cmd, store::Database& db) {
  if (cmd.reset) store::PurgeMessages(db, "");
}

std::string OlderAssistantDatabasePath() {
  std::string base = platform::XdgDirectory("XDG_DATA_HOME", "/.local/share");
  // An empty path means no data folder or no way to create it, which MigrateOlderAssistant treats
  // as nothing to migrate.
  if (base.empty()) return {};
  std::string folder = base + "/Vesk/Vesk Assist";
  if (!platform::CreateDirectories(folder)) return {};
  return folder + "/murmex.dat";
}

MigrationResult MigrateOlderAssistant(const std::string& path, store::Settings& settings) {
  MigrationResult result;
  if (path.empty() || !platform::IsRegularFile(path)) return result;
  try {
    store::Database old(path, false);
    store::Settings oldSettings;
    store::LoadSettings(old, oldSettings);
    // Records are taken only from an old store whose user opted in. The current store's opt-in
    // decides what else happens.
    if (oldSettings.OptedIn()) {
      store::LoadAllRecords(old, result.records);
      if (settings.OptedIn()) {
        // Counts as migrated only the first time, because the flag is set right after.
        result.migrated = !settings.IsOn(store::Setting::kVeskAssistMigration);
        settings.Set(store::Setting::kVeskAssistMigration, "1");
      } else {
        std::string frequency = oldSettings.Get(store::Setting::kUpdateFrequency);
        // Only a single digit from '0' to '3' is copied: "2" is taken, while "5" or "12" keep the
        // current setting.
        if (frequency.size() == 1 && frequency[0] >= '0' && frequency[0] <= '3')
          settings.Set(store::Setting::kUpdateFrequency, frequency);
        result.migrated = true;
      }
    }
    // The old file is removed whether or not its user opted in. A storage error skips this and is
    // only traced.
    old.DestroyFile();
  } catch (const store::StorageException& e) {
    platform::Trace(std::string("older assistant's store not taken over: ") + e.what());
  }
  return result;
}

void ApplyMigration(const std::string& path, store::Settings& settings,
                    engine::StartupState& state, const PolicyHooks& hooks, bool withDisplay) {
  // Without a display, nothing is migrated, but the old scheduled task is still removed below.
  MigrationResult result = withDisplay ? MigrateOlderAssistant(path, settings) : MigrationResult{};
  if (result.migrated) {
    state.migratedPreferences = true;
    state.autoMode = false;
  }
  if (!result.records.empty()) state.migratedRecords = result.records;
  hooks.removeScheduledTask("Vesk\\Vesk Assist", "");
}

void RestartFresh(store::Database& db, const std::string& programPath, const RestartHooks& hooks) {
  hooks.closeMainWindow();
  db.DestroyFile();
  // The lock is released before the new instance starts so that it can take the lock itself. A
  // failure to start is only traced.
  hooks.releaseInstanceLock();
  if (!hooks.startProgram(programPath)) platform::Trace("restart: cannot start " + programPath);
}

void CreateUserProductKey(const std::string& programPath) {
  using platform::RegistryRoot;
  bool machinePath = platform::QueryRegistryValue(RegistryRoot::LocalMachine, platform::kProductKey,
                                                  "InstallPath").has_value();
  platform::UpdateHive(RegistryRoot::CurrentUser, [&](platform::RegistryHive& hive) {
    bool changed = !hive.HasKey(platform::kProductKey);
    if (changed) hive.CreateKey(platform::kProductKey);
    // InstallPath is written for the user only when the machine has none and the user key lacks
    // one; an existing value is kept. The lambda returns whether it changed anything.
    if (!machinePath && !hive.FindValue(platform::kProductKey, "InstallPath")) {
      hive.SetValue(platform::kProductKey, "InstallPath", platform::RegistryValue::String(programPath));
      changed = true;
    }
    return changed;
  });
}

}  // namespace app
