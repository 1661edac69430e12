/*
 * Tests the scheduling of the client's recurring check. RegisterScheduledCheck writes a systemd
 * user service and timer under .config/systemd/user and drives systemctl --user. When no user
 * manager answers, the launcher is registered instead: schedule values go into the product key,
 * and a Run value and an autostart entry are made for the launcher beside the client, which is
 * then started. RemoveScheduledTask disables and deletes the units. The fixture puts a private bin
 * folder alone on PATH, where a shell script logs each systemctl call, so the calls and their
 * order can be compared.
 */
#include "schedule/scheduled_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/product.h"
#include "platform/registry.h"
#include "platform/window_message.h"
#include "schedule/systemd_units.h"
#include "support/temp_home.h"

namespace schedule {
namespace {

using platform::RegistryRoot;
using testing_support::WriteFile;

// The scripts are started through PATH or directly, so they need execute permission; 0755 gives
// it.
void WriteScript(const std::string& path, const std::string& body) {
  WriteFile(path, "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0755);
}

// A temporary home with a recording stand-in for systemctl (or none) and a stand-in launcher
// beside the client.
class ScheduleTest : public ::testing::Test {
 protected:
  // Each test gets its own temporary home, and PATH holds only bin_, so no systemctl is found
  // unless a test installs one.
  ScheduleTest() {
    savedPath_ = std::getenv("PATH");
    bin_ = home_.Path() + "/bin";
    std::filesystem::create_directories(bin_);
    setenv("PATH", bin_.c_str(), 1);
    app_ = home_.Path() + "/app";
    // The launcher script appends to launcher.log, and LauncherStarted polls for that file to
    // learn that it ran.
    WriteScript(app_ + "/vumoScheduler", "echo started >> \"" + app_ + "/launcher.log\"\n");
    context_.clientPath = app_ + "/vumoClient";
    context_.userName = "alice";
    // A fixed clock makes the stored LastRun predictable: the fallback tests expect exactly
    // 1700000000.
    context_.now = [] { return int64_t{1700000000}; };
  }
  // Puts PATH back so later tests find their programs again.
  ~ScheduleTest() override { setenv("PATH", savedPath_.c_str(), 1); }

  // systemctl answering is-system-running with `state` and exit code `rc`.
  void InstallSystemctl(const std::string& state = "running", int rc = 0) {
    // The script logs its arguments and answers only is-system-running, with the given state and
    // exit code; $2 is the command because $1 is always --user, and every other command exits 0.
    WriteScript(bin_ + "/systemctl",
                "echo \"$*\" >> \"" + SystemctlLog() + "\"\n"
                "if [ \"$2\" = is-system-running ]; then echo " + state + "; exit " +
                    std::to_string(rc) + "; fi\nexit 0\n");
  }
  std::string SystemctlLog() const { return home_.Path() + "/systemctl.log"; }
  // The unit name is derived from the task folder and a task name that includes the user name.
  std::string Unit() const { return UnitName(kTaskFolder, "New Message Check - alice"); }
  std::string UnitPath(const std::string& suffix) const {
    return home_.Path() + "/.config/systemd/user/" + Unit() + suffix;
  }
  void CreateProductKey() {
    platform::SetRegistryValue(RegistryRoot::CurrentUser, platform::kProductKey, "InstallPath",
                               platform::RegistryValue::String(context_.clientPath));
  }
  // Returns nothing when the value is missing, so a test can assert that a value was never
  // written.
  std::optional<int64_t> Number(const char* name) {
    auto value = platform::QueryRegistryValue(RegistryRoot::CurrentUser, platform::kProductKey, name);
    return value ? platform::AsNumber(*value) : std::nullopt;
  }
  bool LauncherStarted() {
    // Waits up to 100 × 20 ms = 2 s, because the launcher runs as its own process and its log file
    // can appear later.
    for (int i = 0; i < 100; ++i) {
      if (std::filesystem::exists(app_ + "/launcher.log")) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  testing_support::TempHome home_;
  std::string savedPath_, bin_, app_;
  ScheduleContext context_;
};

TEST_F(ScheduleTest, RegistersAUserTimerThroughSystemctl) {
  InstallSystemctl();
  // With systemctl answering "running" the user manager is used: the units are written, then
  // daemon-reload and enable --now of the timer follow.
  EXPECT_EQ(RegisterScheduledCheck("", kWeekly, context_), kOk);
  std::string service = testing_support::ReadFile(UnitPath(".service"));
  EXPECT_NE(service.find("ExecStart=\"" + context_.clientPath + "\" /auto"), std::string::npos);
  EXPECT_NE(testing_support::ReadFile(UnitPath(".timer")).find("OnCalendar="), std::string::npos);
  EXPECT_EQ(testing_support::ReadFile(SystemctlLog()),
            "--user is-system-running\n--user daemon-reload\n--user enable --now " + Unit() +
                ".timer\n");

  // Registering again replaces the task: the old timer is stopped first, one task remains.
  std::filesystem::remove(SystemctlLog());
  // The start text 2011-05-01 reaches the service file as a StartBoundary comment with midnight
  // added.
  EXPECT_EQ(RegisterScheduledCheck("2011-05-01", kDaily, context_), kOk);
  EXPECT_EQ(testing_support::ReadFile(SystemctlLog()),
            "--user is-system-running\n--user disable --now " + Unit() +
                ".timer\n--user daemon-reload\n--user enable --now " + Unit() + ".timer\n");
  EXPECT_NE(testing_support::ReadFile(UnitPath(".service")).find("# StartBoundary: 2011-05-01T00:00:00"),
            std::string::npos);
  // One service file and one timer file: the second registration replaced the units rather than
  // adding more.
  size_t units = 0;
  for (auto& entry : std::filesystem::directory_iterator(home_.Path() + "/.config/systemd/user")) {
    (void)entry;
    ++units;
  }
  EXPECT_EQ(units, 2u);
}

TEST_F(ScheduleTest, ManualChecksInstallTheServiceWithoutATimer) {
  InstallSystemctl();
  EXPECT_EQ(RegisterScheduledCheck("", kDaily, context_), kOk);
  // kManual after kDaily disables and deletes the timer but leaves the service file in place.
  EXPECT_EQ(RegisterScheduledCheck("", kManual, context_), kOk);
  EXPECT_TRUE(std::filesystem::exists(UnitPath(".service")));
  EXPECT_FALSE(std::filesystem::exists(UnitPath(".timer")));
  std::string log = testing_support::ReadFile(SystemctlLog());
  EXPECT_TRUE(log.ends_with("--user disable --now " + Unit() + ".timer\n--user daemon-reload\n")) << log;
}

TEST(ScheduleContext, TheTaskRunsTheClientWhicheverProgramRegistersIt) {
  // System() must name the client whichever program calls it.
  EXPECT_TRUE(ScheduleContext::System().clientPath.ends_with("/vumoClient"))
      << ScheduleContext::System().clientPath;
}

TEST_F(ScheduleTest, AnUnreadableUserNameGivesQuestionMarks) {
  InstallSystemctl();
  context_.userName = "";
  EXPECT_EQ(RegisterScheduledCheck("", kDaily, context_), kOk);
  // An empty user name becomes question marks, and in the unit name the spaces, the hyphen and
  // each question mark appear as systemd \x escapes.
  EXPECT_NE(testing_support::ReadFile(SystemctlLog()).find("New\\x20Message\\x20Check\\x20\\x2d\\x20\\x3f\\x3f\\x3f.timer"),
            std::string::npos);
}

TEST_F(ScheduleTest, RemovingATaskDisablesAndDeletesItsUnits) {
  InstallSystemctl();
  RegisterScheduledCheck("", kDaily, context_);
  std::filesystem::remove(SystemctlLog());
  RemoveScheduledTask("", "", context_);
  EXPECT_FALSE(std::filesystem::exists(UnitPath(".service")));
  EXPECT_FALSE(std::filesystem::exists(UnitPath(".timer")));
  // Removal asks is-system-running first, disables the timer, and reloads after the unit files are
  // deleted.
  EXPECT_EQ(testing_support::ReadFile(SystemctlLog()), "--user is-system-running\n--user disable --now " + Unit() +
                                         ".timer\n--user daemon-reload\n");
  std::filesystem::remove(SystemctlLog());
  // Nothing there (the case of every start): the user manager is not even asked.
  RemoveScheduledTask("Vesk\\Vesk Assist", "Check", context_);
  EXPECT_EQ(testing_support::ReadFile(SystemctlLog()), "");
}

TEST_F(ScheduleTest, WithoutAUserManagerTheLauncherIsRegistered) {
  struct {
    const char* name;
    bool systemctl;
    const char* state;
    int rc;
  } cases[] = {{"no systemctl", false, "", 0}, {"no bus", true, "offline", 1}};
  // Each case clears the previous systemctl and launcher log; with no systemctl, or with one
  // reporting offline and exiting 1, the launcher registration takes over.
  for (const auto& c : cases) {
    std::filesystem::remove(bin_ + "/systemctl");
    std::filesystem::remove(app_ + "/launcher.log");
    if (c.systemctl) InstallSystemctl(c.state, c.rc);
    CreateProductKey();
    EXPECT_EQ(RegisterScheduledCheck("", kMonthly, context_), kOk) << c.name;
    EXPECT_EQ(Number("LastRun"), 1700000000) << c.name;
    auto type = platform::QueryRegistryValue(RegistryRoot::CurrentUser, platform::kProductKey, "ScheduleType");
    ASSERT_TRUE(type);
    // ScheduleType is stored as two-byte units: 'M' for kMonthly, then a zero unit, four bytes in
    // all.
    EXPECT_EQ(type->data, (std::vector<uint8_t>{'M', 0, 0, 0}));  // the letter and its terminator
    // No start text was given, so ForceLaunch is not written.
    EXPECT_FALSE(Number("ForceLaunch")) << c.name;
    auto run = platform::QueryRegistryValue(RegistryRoot::CurrentUser,
                                            "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
                                            "vumoScheduler");
    ASSERT_TRUE(run);
    EXPECT_EQ(platform::AsString(*run), app_ + "/vumoScheduler");
    EXPECT_NE(testing_support::ReadFile(home_.Path() + "/.config/autostart/vumoScheduler.desktop")
                  .find("Exec=\"" + app_ + "/vumoScheduler\"\n"),
              std::string::npos);
    EXPECT_TRUE(LauncherStarted()) << c.name;
    // The fallback writes no systemd units.
    EXPECT_FALSE(std::filesystem::exists(UnitPath(".service"))) << c.name;
  }
}

TEST_F(ScheduleTest, TheAutostartEntryKeepsReservedCharactersOfThePathLiteral) {
  std::string odd = home_.Path() + "/a$b`c\"d\\e%f";
  WriteScript(odd + "/vumoScheduler", "exit 0\n");
  context_.clientPath = odd + "/vumoClient";
  CreateProductKey();
  // Calls the fallback directly, so the systemctl check plays no part.
  EXPECT_EQ(RegisterLauncherFallback(kDaily, "", context_), kOk);
  // Inside quotes: \$ \` \" \\ each with its backslash doubled again, and %% for %.
  std::string exec = "Exec=\"" + home_.Path() + "/a\\\\$b\\\\`c\\\\\"d\\\\\\\\e%%f/vumoScheduler\"\n";
  std::string entry = testing_support::ReadFile(home_.Path() + "/.config/autostart/vumoScheduler.desktop");
  EXPECT_NE(entry.find(exec), std::string::npos) << entry;
}

TEST_F(ScheduleTest, TheFallbackWritesTheStartTimeOrMinusOne) {
  CreateProductKey();
  struct {
    const char* text;
    int64_t force;
  } cases[] = {{"tomorrow", -1},
               {"2011-13-01", -1},
               {"2011-05-01T08:30:00", *ParseStartTime("2011-05-01T08:30:00")}};
  for (const auto& c : cases) {
    EXPECT_EQ(RegisterLauncherFallback(kManual, c.text, context_), kOk) << c.text;
    EXPECT_EQ(Number("ForceLaunch"), c.force) << c.text;
  }
  // Without a start text an earlier "ForceLaunch" stays.
  EXPECT_EQ(RegisterLauncherFallback(kDaily, "", context_), kOk);
  EXPECT_EQ(Number("ForceLaunch"), cases[2].force);
}

TEST_F(ScheduleTest, TheFallbackNeedsTheProductKeyAndClosesARunningLauncher) {
  std::string error;
  // Without the product key that CreateProductKey writes, the fallback fails with a message naming
  // the key and writes nothing, LastRun included.
  EXPECT_EQ(RegisterLauncherFallback(kDaily, "", context_, &error), kFailure);
  EXPECT_EQ(error, std::string("the key HKEY_CURRENT_USER\\") + platform::kProductKey +
                       " does not exist");
  EXPECT_FALSE(Number("LastRun"));

  CreateProductKey();
  // Opens a message window of the launcher's class, so the fallback finds a running launcher to
  // close.
  platform::MessageWindow launcher(platform::kLauncherWindowClass);
  ASSERT_TRUE(launcher.Valid());
  uint32_t received = 0;
  std::thread window([&] {
    // Polls for up to 500 × 10 ms = 5 s until one message arrives; received is read only after
    // join, so no other synchronisation is needed.
    for (int i = 0; i < 500 && received == 0; ++i) {
      launcher.HandleOne([&](const platform::WindowRequest& r) {
        received = r.message;
        return 0;
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  EXPECT_EQ(RegisterLauncherFallback(kDaily, "", context_), kOk);
  window.join();
  // The message the fallback sent to the running launcher is the close request.
  EXPECT_EQ(received, platform::kMessageClose);
}

// Over a user's hive that cannot be read whole nothing is registered: the registration fails
// and names the cause, and the hive and the autostart folder stay as they were.
TEST_F(ScheduleTest, WithAnUnusableHiveTheLauncherRegistrationFailsWithItsCause) {
  // Both cases make the hive unreadable: a value line with unknown data, or a folder where the
  // hive file should be.
  std::string hive = platform::HivePath(RegistryRoot::CurrentUser);
  std::string damaged = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\" +
                        std::string(platform::kProductKey) + "]\n\"x\"=???\n";
  struct {
    const char* name;
    std::string file;  // where the text goes: the hive, or a file in a folder in its place
    std::string cause;
  } cases[] = {{"damaged", hive, hive + " line 4: unknown value data"},
               {"folder", hive + "/kept", "cannot read " + hive + ": " + std::strerror(EISDIR)}};
  for (const auto& c : cases) {
    std::filesystem::remove_all(hive);
    WriteFile(c.file, damaged);
    std::string error;
    EXPECT_EQ(RegisterScheduledCheck("", kDaily, context_, &error), kFailure) << c.name;
    EXPECT_TRUE(error.starts_with(c.cause)) << c.name << ": " << error;
    // The failed registration leaves the damaged text as it was, creates no autostart folder and
    // starts no launcher.
    EXPECT_EQ(testing_support::ReadFile(c.file), damaged) << c.name;
    EXPECT_FALSE(std::filesystem::exists(home_.Path() + "/.config/autostart")) << c.name;
    EXPECT_FALSE(std::filesystem::exists(app_ + "/launcher.log")) << c.name;
  }
}

}  // namespace
}  // namespace schedule
