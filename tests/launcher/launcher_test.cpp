/*
 * Tests the launcher in two ways. LauncherRules drives the Launcher class with injected clock,
 * network and start callbacks, and LauncherProcess runs the built scheduler program with a shell
 * script installed as the client. Both read and write the ScheduleType, LastRun, InstallPath and
 * ForceLaunch values under the product key in the per-user hive. After Start succeeds, Tick is
 * called repeatedly: it answers nothing while the launcher should keep running, and an exit code
 * once it gives up. Further tests check the help and version text and the limit on the client's
 * command line.
 */
#include "launcher/launcher.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "launcher/launcher_strings.h"
#include "platform/network.h"
#include "platform/product.h"
#include "platform/registry.h"
#include "platform/window_message.h"
#include "support/run_program.h"
#include "support/temp_home.h"

namespace launcher {
namespace {

using platform::RegistryRoot;
using platform::RegistryValue;

void Set(RegistryRoot root, const char* name, const RegistryValue& value) {
  ASSERT_TRUE(platform::SetRegistryValue(root, platform::kProductKey, name, value));
}
// The cast keeps the bit pattern, so a negative time such as -1 is stored as eight all-ones bytes.
RegistryValue Qword(int64_t value) { return RegistryValue::Qword(static_cast<uint64_t>(value)); }

// Reads a per-user product value as a number; the result is empty when the value is missing, as
// after the launcher deletes ForceLaunch.
std::optional<int64_t> Number(const char* name) {
  auto value = platform::QueryRegistryValue(RegistryRoot::CurrentUser, platform::kProductKey, name);
  return value ? platform::AsNumber(*value) : std::nullopt;
}

// The launcher's rules, driven with a fake clock, network and start.
class LauncherRules : public ::testing::Test {
 protected:
  LauncherRules() {
    // The callbacks capture this and read now_, online_ and startWorks_ at call time, so a test
    // can change them between ticks; startClient records every path it is asked to start.
    environment_.now = [this] { return now_; };
    environment_.online = [this] { return online_; };
    environment_.startClient = [this](const std::string& path) {
      started_.push_back(path);
      return startWorks_;
    };
  }
  void Configure(const char* type, int64_t lastRun) {
    Set(RegistryRoot::CurrentUser, "InstallPath", RegistryValue::String("/opt/vumo/vumoClient"));
    Set(RegistryRoot::CurrentUser, "ScheduleType", RegistryValue::String(type));
    Set(RegistryRoot::CurrentUser, "LastRun", Qword(lastRun));
  }

  testing_support::TempHome home_;
  LauncherEnvironment environment_;
  int64_t now_ = 1'700'000'000;
  bool online_ = true, startWorks_ = true;
  std::vector<std::string> started_;
};

TEST(PeriodOf, KnowsTheSixLetters) {
  struct {
    char16_t letter;
    std::optional<int64_t> seconds;
  } cases[] = {{u'1', 60},     {u'5', 300},         {u'H', 3600},        {u'D', 86400},
               {u'W', 604800}, {u'M', 2592000},     {u'N', std::nullopt}, {u'd', std::nullopt}};
  // Periods are in seconds: M is 30 × 86400 = 2592000. Only upper-case letters are known, and N
  // has no period.
  for (const auto& c : cases) EXPECT_EQ(PeriodOf(c.letter), c.seconds);
  EXPECT_EQ(LauncherString(109), "VUMOSCHEDULER");
  EXPECT_EQ(LauncherString(103), "vumoScheduler");
}

TEST_F(LauncherRules, StartsWhenDueAndOnlineThenRearms) {
  Configure("D", now_ - 25 * 3600);
  Launcher launcher(environment_);
  ASSERT_TRUE(launcher.Start());
  EXPECT_EQ(launcher.ClientPath(), "/opt/vumo/vumoClient");
  online_ = false;
  EXPECT_EQ(launcher.Tick(), std::nullopt);  // offline: postponed, not a failure
  EXPECT_TRUE(started_.empty());
  online_ = true;
  EXPECT_EQ(launcher.Tick(), std::nullopt);
  EXPECT_EQ(started_, std::vector<std::string>{"/opt/vumo/vumoClient"});
  EXPECT_EQ(Number("LastRun"), now_);
  // After a start, LastRun becomes the clock's now, and the next due time is one period later.
  EXPECT_EQ(launcher.NextDue(), now_ + 86400);
  EXPECT_TRUE(launcher.Armed());
  now_ += 3600;
  launcher.Tick();
  EXPECT_EQ(started_.size(), 1u);  // not due again yet
}

TEST_F(LauncherRules, AnEarlierForceLaunchWinsAndIsDeleted) {
  // Weekly and just run, so nothing is due for a week unless ForceLaunch names an earlier time.
  Configure("W", now_);
  Set(RegistryRoot::CurrentUser, "ForceLaunch", Qword(now_ + 120));
  Launcher launcher(environment_);
  ASSERT_TRUE(launcher.Start());
  launcher.Tick();
  EXPECT_TRUE(started_.empty());
  now_ += 120;
  launcher.Tick();
  EXPECT_EQ(started_.size(), 1u);
  // Once used, ForceLaunch is removed so that it fires only once.
  EXPECT_FALSE(Number("ForceLaunch"));

  Set(RegistryRoot::CurrentUser, "ForceLaunch", Qword(-1));  // "-1" is always due
  launcher.Tick();
  // This start happens although the client just started, because ForceLaunch is read again at each
  // tick.
  EXPECT_EQ(started_.size(), 2u);
}

TEST_F(LauncherRules, GivesUpAfterTheSixtyFirstFailedStart) {
  Configure("H", now_ - 7200);
  startWorks_ = false;
  Launcher launcher(environment_);
  ASSERT_TRUE(launcher.Start());
  // The clock never moves, so every tick retries the start. The first kMaxFailedStarts failures
  // keep the launcher running, and one more returns exit code 1.
  for (int i = 0; i < Launcher::kMaxFailedStarts; ++i) ASSERT_EQ(launcher.Tick(), std::nullopt) << i;
  EXPECT_EQ(launcher.Tick(), 1);
  EXPECT_EQ(started_.size(), size_t{Launcher::kMaxFailedStarts + 1});
}

TEST_F(LauncherRules, NothingToDoWithoutAUsableSchedule) {
  struct {
    const char* name;
    std::function<void()> setup;
  } cases[] = {
      {"no keys", [] {}},
      {"manual", [this] { Configure("N", now_); }},
      {"no last run",
       [this] {
         Configure("D", now_);
         platform::DeleteRegistryValue(RegistryRoot::CurrentUser, platform::kProductKey, "LastRun");
       }},
      {"last run not 8 bytes",
       [this] {
         Configure("D", now_);
         // A DWORD is four bytes, and LastRun must be exactly eight.
         Set(RegistryRoot::CurrentUser, "LastRun", RegistryValue::Dword(5));
       }},
      {"schedule type too long",
       [this] {
         Configure("D", now_);
         Set(RegistryRoot::CurrentUser, "ScheduleType", RegistryValue::String("DD"));
       }},
      {"install path only in HKCU while the HKLM key exists",
       [this] {
         Configure("D", now_ - 90000);
         // Any value under the machine-wide key makes that key exist, and then an InstallPath set
         // only per-user is not enough to start.
         Set(RegistryRoot::LocalMachine, "OriginalSource", RegistryValue::String("VESK"));
       }},
  };
  for (const auto& c : cases) {
    // Both hives' parent keys are removed before each case so that no value from an earlier case
    // remains.
    platform::DeleteRegistryKey(RegistryRoot::CurrentUser, "SOFTWARE\\Quorvane Technologies");
    platform::DeleteRegistryKey(RegistryRoot::LocalMachine, "SOFTWARE\\Quorvane Technologies");
    c.setup();
    EXPECT_FALSE(Launcher(environment_).Start()) << c.name;
  }
}

// The real vumoScheduler process, with a short tick.
class LauncherProcess : public ::testing::Test {
 protected:
  LauncherProcess() {
    client_ = home_.Path() + "/vumoClient";
    // The script appends its arguments to client.log, so the log records each start and what the
    // client was passed.
    testing_support::WriteFile(client_, "#!/bin/sh\necho \"$*\" >> \"" + home_.Path() + "/client.log\"\n");
    chmod(client_.c_str(), 0755);
  }
  void Configure(const std::string& clientPath, const char* type, int64_t lastRun) {
    Set(RegistryRoot::CurrentUser, "InstallPath", RegistryValue::String(clientPath));
    Set(RegistryRoot::CurrentUser, "ScheduleType", RegistryValue::String(type));
    Set(RegistryRoot::CurrentUser, "LastRun", Qword(lastRun));
  }
  void Launch(int tickMs) {
    launcher_ = std::make_unique<testing_support::ChildProcess>(
        std::vector<std::string>{VUMO_SCHEDULER_PATH},
        std::vector<std::string>{"VUMO_SCHEDULER_TICK_MS=" + std::to_string(tickMs)}, SIGKILL);
  }
  // The exit code once the process ended within `ms`; nothing while it still runs.
  std::optional<int> WaitExit(int ms) { return launcher_->Exited(std::chrono::milliseconds(ms)); }
  std::string ClientLog() { return testing_support::ReadFile(home_.Path() + "/client.log"); }
  bool WaitFor(const std::function<bool()>& condition) {
    // Polls every 10 ms for about three seconds, then checks once more so that a condition met
    // during the last sleep still counts.
    for (int i = 0; i < 300 && !condition(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return condition();
  }

  testing_support::TempHome home_;
  std::string client_;
  std::unique_ptr<testing_support::ChildProcess> launcher_;
};

TEST_F(LauncherProcess, StartsTheClientWhenDueAndClosesOnRequest) {
  // Offline, the launcher postpones the start, so the log would never fill.
  if (!platform::IsNetworkUp()) GTEST_SKIP() << "no network interface: the launcher waits";
  int64_t now = static_cast<int64_t>(time(nullptr));
  Configure(client_, "D", now - 25 * 3600);
  Launch(50);
  // The launcher passes /auto as the client's only argument.
  ASSERT_TRUE(WaitFor([&] { return ClientLog() == "/auto\n"; })) << ClientLog();
  ASSERT_TRUE(WaitFor([&] { return Number("LastRun") >= now; }));
  EXPECT_EQ(WaitExit(200), std::nullopt);  // still running, waiting for the next period
  EXPECT_EQ(ClientLog(), "/auto\n");
  // The close request goes to the launcher's window name; the answer 0 and exit code 0 show that
  // it ended on request.
  auto answer = platform::SendWindowMessage("VUMOSCHEDULER", {platform::kMessageClose, 0, 0}, 2000);
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(WaitExit(2000), 0);
}

TEST_F(LauncherProcess, EndsAtOnceWithNothingToSchedule) {
  // With a manual schedule Start fails, and the process ends with code 0 without running the
  // client.
  Configure(client_, "N", 0);
  Launch(50);
  EXPECT_EQ(WaitExit(2000), 0);
  EXPECT_EQ(ClientLog(), "");
}

TEST_F(LauncherProcess, ExitsWithOneWhenTheClientNeverStarts) {
  if (!platform::IsNetworkUp()) GTEST_SKIP() << "no network interface: the launcher waits";
  // The client's folder does not exist, so every start fails. A one-minute period with LastRun 0
  // is due at once, and the 5 ms tick reaches the failure limit well within the 5-second wait.
  Configure(home_.Path() + "/missing/vumoClient", "1", 0);
  Launch(5);
  EXPECT_EQ(WaitExit(5000), 1);
}

}  // namespace
TEST(Launcher, TheClientsCommandLineLimitCountsCharacters) {
  // Builds a path of exactly `letters` characters: a slash followed by letters − 1 copies of one
  // character.
  auto path = [](size_t letters, const char* letter) {
    std::string text = "/";
    for (size_t i = 1; i < letters; ++i) text += letter;
    return text;
  };
  EXPECT_TRUE(ClientCommandLineFits(path(272, "a")));
  EXPECT_FALSE(ClientCommandLineFits(path(273, "a")));
  EXPECT_TRUE(ClientCommandLineFits(path(272, "\xc3\xa9")));  // 543 bytes, 272 characters
  // At 273 three-byte characters the path is too long by either count; the two-byte case above is
  // the one that shows characters, not bytes, are counted.
  EXPECT_FALSE(ClientCommandLineFits(path(273, "\xe2\x82\xac")));
}

}  // namespace launcher

namespace launcher {
namespace {

TEST(Launcher, HelpAndVersionAreTheOnlyArgumentsRead) {
  std::string version = std::string("vumoScheduler ") + platform::kDisplayVersion + " (build " +
                        platform::kBuildRevision + ")\n";
  struct {
    std::vector<std::string> args;
    std::string starts;  // the text's beginning; "" for no text
  } cases[] = {
      {{"--help"}, "usage: vumoScheduler\n"},
      {{"-h"}, "usage: vumoScheduler\n"},
      {{"--version"}, version},
      {{"/auto", "--version", "--help"}, version},
      {{}, ""},
      {{"/help", "help", "-help", "--helpful", "-V"}, ""},
  };
  for (const auto& c : cases) {
    auto text = InformationText(c.args);
    std::string shown = c.args.empty() ? "(none)" : c.args.back();
    // A text must come back exactly when one is expected. With --version and --help both given,
    // the version text is returned, and near misses such as --helpful or -V give none.
    EXPECT_EQ(text.has_value(), !c.starts.empty()) << shown;
    EXPECT_TRUE(text.value_or("").starts_with(c.starts)) << shown;
  }
  EXPECT_NE(InformationText({"--help"}).value_or("").find("LastRun"), std::string::npos);
}

// With a start long due, --help and --version still only print: the client is not started,
// "LastRun" is kept and no window socket is made.
TEST_F(LauncherProcess, HelpAndVersionPrintAndEndWithoutScheduling) {
  int64_t lastRun = static_cast<int64_t>(time(nullptr)) - 25 * 3600;
  Configure(client_, "D", lastRun);
  // Set in this process's environment so that a launcher that did schedule would act within
  // milliseconds, well inside the 10-second timeout.
  setenv("VUMO_SCHEDULER_TICK_MS", "5", 1);
  for (const char* arg : {"--help", "-h", "--version"}) {
    // `timeout` only guards against a launcher that ignored the argument and kept running.
    auto result = testing_support::RunProgram("/usr/bin/timeout", {"10", VUMO_SCHEDULER_PATH, arg});
    EXPECT_EQ(result.exitCode, 0) << arg;
    // The printed text must be exactly what InformationText returns, with nothing on standard
    // error.
    EXPECT_EQ(result.out, *InformationText({arg})) << arg;
    EXPECT_EQ(result.err, "") << arg;
  }
  unsetenv("VUMO_SCHEDULER_TICK_MS");
  EXPECT_EQ(ClientLog(), "");
  EXPECT_EQ(Number("LastRun"), lastRun);
  // No window socket file means the launcher never set up its message window.
  EXPECT_FALSE(std::filesystem::exists(platform::WindowSocketPath("VUMOSCHEDULER")));
}

}  // namespace
}  // namespace launcher
