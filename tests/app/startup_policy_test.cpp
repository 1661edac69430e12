/*
 * Exercises the startup policy functions against a temporary home, with every system effect routed
 * through the fixture's PolicyHooks lambdas. Those lambdas read flags that each test flips between
 * calls, and they record dialogs, scheduled checks and removed tasks so the expectations can see
 * what the policy asked of the system. OldStore writes an older assistant's store to disk for the
 * migration cases. ApplyMigration's last argument says whether the start has a display, and the
 * display tests depend on it.
 */
#include "app/startup_policy.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/product.h"
#include "platform/registry.h"
#include "store/message_store.h"
#include "support/temp_home.h"

namespace app {
namespace {

class PolicyTest : public ::testing::Test {
 protected:
  PolicyTest() {
    // Every version check answers modernSystem_ whatever version is asked for, so this one flag
    // decides whether the system counts as old.
    hooks_.osVersionAtLeast = [this](int, int, int) { return modernSystem_; };
    // The dialog counts itself in dialogs_, reports tick_ as the "don't show again" box and
    // returns continue_ as the user's choice.
    hooks_.showVersionWarning = [this](bool& dontShowAgain) {
      ++dialogs_;
      dontShowAgain = tick_;
      return continue_;
    };
    // Each registration is recorded as "text/frequency", for example "2011-05-01/0" after
    // "/schedule 2011-05-01".
    hooks_.registerScheduledCheck = [this](const std::string& text, int f) {
      scheduled_.push_back(text + "/" + std::to_string(f));
    };
    // Each removal is recorded as "folder|name"; the migration cases expect "Vesk\\Vesk Assist|",
    // which has an empty task name.
    hooks_.removeScheduledTask = [this](const std::string& folder, const std::string& name) {
      removed_.push_back(folder + "|" + name);
    };
    hooks_.oobeComplete = [this] { return oobe_; };
    hooks_.networkAvailable = [this] { return network_; };
  }

  // An older assistant's store with the given settings and one VESK record.
  std::string OldStore(std::map<std::string, std::string> values) {
    std::string path = home_.Path() + "/old/murmex.dat";
    // The folder must exist before store::Database opens a file inside it.
    std::filesystem::create_directories(home_.Path() + "/old");
    store::Database db(path, false);
    store::Settings old;
    for (auto& [k, v] : values) old.Set(k, v);
    EXPECT_TRUE(store::SaveSettings(old, db));
    store::EnsureRegistrationTables(db);
    store::RegRecord record;
    record.fields = {{"MFGR", "VESK"}, {"SERN", "OLD-1"}};
    EXPECT_TRUE(store::SaveRegRecord(db, record));
    // Commits the writes before the path is handed to the policy under test.
    db.CommitAndRelock();
    return path;
  }

  testing_support::TempHome home_;
  PolicyHooks hooks_;
  // The defaults describe a modern, networked, set-up system whose user continues and leaves the
  // box unticked.
  bool modernSystem_ = true, tick_ = false, continue_ = true, oobe_ = true, network_ = true;
  int dialogs_ = 0;
  std::vector<std::string> scheduled_, removed_;
};

TEST_F(PolicyTest, VersionWarningOnOldSystemsOnly) {
  store::Settings settings;
  WOXACommandLineInfo interactive, unattended;
  unattended.autoRun = true;
  EXPECT_TRUE(VersionWarning(interactive, settings, hooks_));
  EXPECT_EQ(dialogs_, 0);
  // Traced: unattended on an old system returns false without a dialog; ticked and continued
  // stores "0", after which even unattended passes.
  modernSystem_ = false;
  EXPECT_FALSE(VersionWarning(unattended, settings, hooks_));  // never a dialog unattended
  EXPECT_EQ(dialogs_, 0);
  tick_ = true;
  EXPECT_TRUE(VersionWarning(interactive, settings, hooks_));
  EXPECT_EQ(settings.Get("ShowVersionWarning"), "0");
  EXPECT_TRUE(VersionWarning(unattended, settings, hooks_));  // not due any more
  settings.Remove("ShowVersionWarning");
  // tick_ is still true here, yet a refusal leaves ShowVersionWarning unset: the setting is
  // written only when the user continues.
  continue_ = false;
  EXPECT_FALSE(VersionWarning(interactive, settings, hooks_));
  EXPECT_EQ(settings.Get("ShowVersionWarning"), "");
}

TEST_F(PolicyTest, ScheduleAndLogonSwitches) {
  WOXACommandLineInfo cmd = WOXACommandLineInfo::Parse({"/schedule", "2011-05-01"});
  // Returns false once the check is registered and true when there is no /schedule to handle.
  EXPECT_FALSE(ScheduleSwitch(cmd, hooks_));
  EXPECT_EQ(scheduled_, std::vector<std::string>{"2011-05-01/0"});
  EXPECT_TRUE(ScheduleSwitch(WOXACommandLineInfo{}, hooks_));

  store::Settings settings;
  WOXACommandLineInfo logon = WOXACommandLineInfo::Parse({"/startup"});
  EXPECT_TRUE(LogonStart(logon, settings, hooks_));
  EXPECT_TRUE(logon.autoRun);  // runs like /auto
  settings.Set("UserOptIn", "1");
  // The flag is reset so that later calls show LogonStart's answer and not the earlier /startup
  // effect.
  logon.autoRun = false;
  EXPECT_FALSE(LogonStart(logon, settings, hooks_));
  // With UserOptIn back at "0", a missing network and then an unfinished OOBE each make LogonStart
  // return false.
  settings.Set("UserOptIn", "0");
  network_ = false;
  EXPECT_FALSE(LogonStart(logon, settings, hooks_));
  network_ = true;
  oobe_ = false;
  EXPECT_FALSE(LogonStart(logon, settings, hooks_));
}

TEST_F(PolicyTest, TheOlderAssistantIsTakenOverOnceAndDeleted) {
  struct {
    std::map<std::string, std::string> old;
    std::map<std::string, std::string> ours;
    bool migrated;
    std::string frequency;
    size_t records;
  } cases[] = {
      {{{"UserOptIn", "0"}}, {}, false, "0", 0},
      {{{"UserOptIn", "1"}, {"UpdateFrequency", "2"}}, {}, true, "2", 1},
      {{{"UserOptIn", "1"}, {"UpdateFrequency", "7"}}, {}, true, "0", 1},
      {{{"UserOptIn", "1"}}, {{"UserOptIn", "1"}}, true, "0", 1},
      {{{"UserOptIn", "1"}}, {{"UserOptIn", "1"}, {"VeskAssistMigration", "1"}}, false, "0", 1},
  };
  // Traced from the table: with no opt-in nothing migrates; "UpdateFrequency" 2 is carried over,
  // but 7 leaves ours at "0"; VeskAssistMigration "1" blocks the preferences but still brings the
  // VESK record over. In every case the old file is deleted and the old task is removed.
  for (const auto& c : cases) {
    std::string path = OldStore(c.old);
    store::Settings ours;
    for (auto& [k, v] : c.ours) ours.Set(k, v);
    engine::StartupState state;
    state.autoMode = true;
    // Cleared for each case so the removal check sees only this call.
    removed_.clear();
    ApplyMigration(path, ours, state, hooks_, true);
    EXPECT_EQ(state.migratedPreferences, c.migrated);
    EXPECT_EQ(state.autoMode, !c.migrated);  // a migration shows the window
    EXPECT_EQ(ours.Get("UpdateFrequency"), c.frequency);
    // Uses count first so that a missing VESK entry reads as 0 records instead of inserting one.
    size_t records = state.migratedRecords.count("VESK") ? state.migratedRecords["VESK"].size() : 0;
    EXPECT_EQ(records, c.records);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(removed_, std::vector<std::string>{"Vesk\\Vesk Assist|"});
  }
  // No old store: nothing migrated, the old task still removed.
  engine::StartupState state;
  store::Settings ours;
  removed_.clear();
  // A folder that was never created, so the store cannot exist.
  ApplyMigration(home_.Path() + "/none/murmex.dat", ours, state, hooks_, true);
  EXPECT_FALSE(state.migratedPreferences);
  EXPECT_EQ(removed_.size(), 1u);
}

// A start without a display builds no document that would store what was read: the older store
// stays, whole, for the next start with a window.
TEST_F(PolicyTest, WithoutADisplayTheOlderAssistantIsLeftForAWindowedStart) {
  for (bool optedIn : {false, true}) {
    std::string path = OldStore({{"UserOptIn", "1"}, {"UpdateFrequency", "2"}});
    std::string before = testing_support::ReadFile(path);
    store::Settings ours;
    if (optedIn) ours.Set("UserOptIn", "1");
    engine::StartupState state;
    state.autoMode = true;
    ApplyMigration(path, ours, state, hooks_, false);
    EXPECT_TRUE(state.autoMode);
    EXPECT_TRUE(state.migratedRecords.empty());
    EXPECT_EQ(ours.Get("VeskAssistMigration"), "");
    // Byte-for-byte equal: the run without a display did not even rewrite the file.
    EXPECT_EQ(testing_support::ReadFile(path), before);
    ApplyMigration(path, ours, state, hooks_, true);  // the windowed start takes it over
    EXPECT_EQ(state.migratedRecords["VESK"].size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

TEST_F(PolicyTest, AStoreStillInUseIsLeftAlone) {
  std::string path = OldStore({{"UserOptIn", "1"}});
  // A second open handle on the file stands for the older product still using it.
  store::Database holder(path, false);  // the older product still runs
  store::Settings ours;
  EXPECT_FALSE(MigrateOlderAssistant(path, ours).migrated);
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(PolicyTest, ResetPurgesAndRestartFreshDeletesTheStore) {
  std::string path = home_.Path() + "/murmex.dat";
  store::Database db(path, false);
  store::Message m;
  m.id = "m";
  m.params = {{"mfgr", "VESK"}, {"topic", "t"}, {"added", "2011-01-01"}};
  EXPECT_TRUE(store::SaveMessage(db, m));
  // /reset empties the Message table of the open store.
  ResetSwitch(WOXACommandLineInfo::Parse({"/reset"}), db);
  EXPECT_TRUE(db.Query("SELECT msgid FROM Message").empty());

  std::vector<std::string> steps;
  RestartHooks hooks{[&] { steps.push_back("close"); }, [&] { steps.push_back("release"); },
                     [&](const std::string& p) {
                       steps.push_back("start " + p);
                       return false;
                     }};
  // The start hook reports failure, yet the store is still closed and its file deleted, after
  // close and release ran in that order.
  RestartFresh(db, "/opt/vumo/vumoClient", hooks);
  EXPECT_EQ(steps, (std::vector<std::string>{"close", "release", "start /opt/vumo/vumoClient"}));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(db.IsOpen());
}

TEST_F(PolicyTest, TheFirstStartCreatesTheUsersKeyAndRecordsThePathNoInstallerRecorded) {
  using platform::RegistryRoot;
  // Reads "(none)" when there is no InstallPath value and "?" when the value is not a string.
  auto userPath = [] {
    auto value = platform::QueryRegistryValue(RegistryRoot::CurrentUser, platform::kProductKey, "InstallPath");
    return value ? platform::AsString(*value).value_or("?") : std::string("(none)");
  };
  CreateUserProductKey("/usr/lib/vumo-client/vumoClient");
  EXPECT_TRUE(platform::RegistryKeyExists(RegistryRoot::CurrentUser, platform::kProductKey));
  EXPECT_EQ(userPath(), "/usr/lib/vumo-client/vumoClient");

  // A recorded path is kept; with the machine's path recorded, the user's key gets none.
  CreateUserProductKey("/elsewhere/vumoClient");
  EXPECT_EQ(userPath(), "/usr/lib/vumo-client/vumoClient");
  platform::DeleteRegistryKey(RegistryRoot::CurrentUser, platform::kProductKey);
  // The user's key is deleted first so the next call has to create it afresh.
  platform::SetRegistryValue(RegistryRoot::LocalMachine, platform::kProductKey, "InstallPath",
                             platform::RegistryValue::String("/opt/vumo/vumoClient"));
  CreateUserProductKey("/usr/lib/vumo-client/vumoClient");
  EXPECT_TRUE(platform::RegistryKeyExists(RegistryRoot::CurrentUser, platform::kProductKey));
  EXPECT_EQ(userPath(), "(none)");
}

}  // namespace
}  // namespace app
