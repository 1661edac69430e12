// vumoctl eval --explain, explain and check --explain, run as a program against the stand-in
// vendor service.
#include <gtest/gtest.h>

#include "platform/folders.h"
#include "platform/registry.h"
#include "store/database.h"
#include "store/settings.h"
#include "store/subscriptions.h"
#include "support/run_program.h"
#include "support/temp_home.h"
#include "support/vendor_service.h"

namespace {

using testing_support::ReadFile;
using testing_support::RunProgram;

// The product's registry key under LocalMachine, where the test endpoint and the install path are
// kept.
const char* const kProductKey = "SOFTWARE\\Quorvane Technologies\\VUMO Client";

// Points the test endpoint ("check --test") at `hostPort`.
void UseTestHost(const std::string& hostPort) {
  // Read by "check --test" and "explain --test" in the child programs, which share this test's
  // home.
  platform::SetRegistryValue(platform::RegistryRoot::LocalMachine, kProductKey, "TestHost",
                             platform::RegistryValue::String(hostPort));
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  // Searching on from at + 1 also counts matches that overlap.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The user opted in and subscribed to the Vesk channel's support topic.
void OptInToVeskSupport(const testing_support::TempHome& home) {
  platform::CreateDirectories(home.AppData());
  // Settings are loaded first, so saving them keeps whatever the store already held.
  store::Database db(home.AppData() + "/murmex.dat", false);
  store::Settings settings;
  store::LoadSettings(db, settings);
  settings.Set("UserOptIn", "1");
  EXPECT_TRUE(store::SaveSettings(settings, db));
  store::Subscriptions subs;
  store::Add(subs, store::TopicSubscription{.mfgr = "VESK", .topic = "support"});
  EXPECT_TRUE(store::SaveSubscriptions(db, subs));
  // Nothing is stored until CommitAndRelock succeeds, and the child programs only see committed
  // data.
  EXPECT_TRUE(db.CommitAndRelock());
}

// Both records' evaluation of the dock offer's filter, which holds for the second only.
std::string DockEvaluations() {
  std::string text;
  // Record 1 has model "Aero 15" and record 2 "Aero 17"; only the second equals the registry value
  // written by the test.
  for (const char* model : {"Aero 15", "Aero 17"}) {
    bool second = std::string(model) == "Aero 17";
    // Each block shows the record header, the eq node with both values filled in, its two operands
    // with what was read, and the value of the filter for that record.
    text += std::string("record ") + (second ? "2 (recid 2)" : "1 (recid 1)") +
            ": MFGR=\"VESK\" MODL=\"" + model + "\" SERN=\"SN-" + (second ? "2" : "1") +
            "\"\n"
            "  (eq \"Aero 17\" \"" + model + "\") = \"" + (second ? "1" : "0") +
            "\"\n"
            "    (reg-val-data \"HKLM\\\\SOFTWARE\\\\Vesk\\\\Dock\" \"Model\") = \"Aero 17\"   "
            "read HKLM\\SOFTWARE\\Vesk\\Dock : Model = \"Aero 17\" (REG_SZ)\n"
            "    (field \"MODL\") = \"" + model + "\"   read record field MODL = \"" + model +
            "\"\n"
            "  value: \"" + (second ? "1\" (true)" : "0\" (false)") + "\n";
  }
  return text;
}

// Neither record's model is "X9", so the filter is false for both and the offer is dropped; the
// first line is rewritten below for the case where the server offers it.
const char* const kDroppedExplanation =
    "message vesk-bios-x9 (channel VESK, topic support): dropped by the check\n"
    "filter: (eq (field MODL) X9)\n"
    "record 1 (recid 1): MFGR=\"VESK\" MODL=\"Aero 15\" SERN=\"SN-1\"\n"
    "  (eq \"Aero 15\" \"X9\") = \"0\"\n"
    "    (field \"MODL\") = \"Aero 15\"   read record field MODL = \"Aero 15\"\n"
    "  value: \"0\" (false)\n"
    "record 2 (recid 2): MFGR=\"VESK\" MODL=\"Aero 17\" SERN=\"SN-2\"\n"
    "  (eq \"Aero 17\" \"X9\") = \"0\"\n"
    "    (field \"MODL\") = \"Aero 17\"   read record field MODL = \"Aero 17\"\n"
    "  value: \"0\" (false)\n"
    "dropped\n";

TEST(VumoctlExplain, ExplainsCheckedStoredAndOfferedMessagesWithoutChangingTheStore) {
  testing_support::TempHome home;
  // The child programs inherit the environment, so they run in the C locale.
  setenv("LC_ALL", "C", 1);
  testing_support::VendorService service(VUMO_TEST_DATA "/explain/scenario");
  UseTestHost(service.HostPort());
  // The value that the dock offer's filter reads and compares with each record's model.
  platform::SetRegistryValue(platform::RegistryRoot::LocalMachine, "SOFTWARE\\Vesk\\Dock", "Model",
                             platform::RegistryValue::String("Aero 17"));

  // Before the user opted in, no server is asked.
  auto notOptedIn = RunProgram(VUMOCTL_PATH, {"explain", "--test", "vesk-dock-17"});
  // Without opt-in and with nothing stored, explain exits with 1 and no request reaches the
  // service.
  EXPECT_EQ(notOptedIn.exitCode, 1);
  EXPECT_EQ(notOptedIn.err,
            "vumoctl: no message vesk-dock-17 is stored with its filter, and the user has not opted "
            "in to receive messages: no server was contacted\n");
  EXPECT_EQ(Count(service.RequestsJson(), "\"method\""), 0u);

  std::string kelv = home.Path() + "/aero.kelv";
  testing_support::WriteFile(kelv, ">beginmfgrinfo\nmfgr:VESK\n>endmfgrinfo\n"
                                   ">beginrecord\nMFGR:VESK\nMODL:Aero 15\nSERN:SN-1\n>endrecord\n"
                                   ">beginrecord\nMFGR:VESK\nMODL:Aero 17\nSERN:SN-2\n>endrecord\n");
  // Imports the two records that the filters are evaluated against.
  ASSERT_EQ(RunProgram(VUMOCTL_PATH, {"import", kelv}).exitCode, 0);
  OptInToVeskSupport(home);

  // The check's own report stays as it was; the dropped offer's explanation follows it.
  auto check = RunProgram(VUMOCTL_PATH, {"check", "--test", "--explain"});
  EXPECT_EQ(check.exitCode, 0) << check.err;
  // Of the three offers, the dock offer and the offer with no filter are stored, and the X9 offer
  // is dropped; --explain adds its explanation after the usual report.
  EXPECT_EQ(check.out, std::string("VESK: topics support; 3 offers received, 2 stored\n"
                                   "unread messages: 2\n") +
                           kDroppedExplanation);

  // Kept as bytes to prove below that none of the explain runs changes the store.
  std::string store = ReadFile(home.AppData() + "/murmex.dat");
  ASSERT_FALSE(store.empty());
  // A stored message with a filter is explained from the store, without --test and without any
  // server request.
  auto stored = RunProgram(VUMOCTL_PATH, {"explain", "vesk-dock-17"});
  EXPECT_EQ(stored.exitCode, 0) << stored.err;
  EXPECT_EQ(stored.out,
            "message vesk-dock-17 (channel VESK, topic support): stored\n"
            "filter: (eq (reg-val-data \"HKLM\\\\SOFTWARE\\\\Vesk\\\\Dock\" Model) (field MODL))\n" +
                DockEvaluations() + "kept by record 2\n");

  auto noFilter = RunProgram(VUMOCTL_PATH, {"explain", "vesk-news"});
  // A message stored without a filter is explained as kept, with no evaluation.
  EXPECT_EQ(noFilter.out, "message vesk-news (channel VESK, topic support): stored\nno filter: kept\n");

  // Not stored: the server is asked for the channels' offers as the check asks.
  std::string before = service.RequestsJson();
  auto offered = RunProgram(VUMOCTL_PATH, {"explain", "--test", "vesk-bios-x9"});
  EXPECT_EQ(offered.exitCode, 0) << offered.err;
  std::string fromServer = kDroppedExplanation;
  // "dropped by the check" is 20 characters, so the whole phrase is swapped for the server wording
  // and the rest of the explanation stays the same.
  fromServer.replace(fromServer.find("dropped by the check"), 20, "offered by the server, not stored");
  EXPECT_EQ(offered.out, fromServer);
  std::string after = service.RequestsJson();
  // Explaining an offered message asks for offers exactly once and does not fetch the channel list
  // again.
  EXPECT_EQ(Count(after, "\"getOffersForRecords\""), Count(before, "\"getOffersForRecords\"") + 1);
  EXPECT_EQ(Count(after, "\"getAllChannelsWithInfo\""), Count(before, "\"getAllChannelsWithInfo\""));

  auto unknown = RunProgram(VUMOCTL_PATH, {"explain", "--test", "no-such-message"});
  // An id that is neither stored nor offered exits with 1 and writes only to standard error.
  EXPECT_EQ(unknown.exitCode, 1);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err,
            "vumoctl: no message no-such-message is stored with its filter or offered by the server "
            "to the channels the check asks\n");

  EXPECT_EQ(ReadFile(home.AppData() + "/murmex.dat"), store);  // explain changed nothing

  // A deleted message keeps no filter: its offer is explained instead.
  {
    store::Database db(home.AppData() + "/murmex.dat", false);
    // A deleted message with its parameters removed leaves no stored filter, so explain must go to
    // the server.
    db.Query("UPDATE Message SET deleted=1 WHERE msgid='vesk-dock-17'");
    db.Query("DELETE FROM MessageParam WHERE msgid='vesk-dock-17'");
    ASSERT_TRUE(db.CommitAndRelock());
  }
  auto deleted = RunProgram(VUMOCTL_PATH, {"explain", "--test", "vesk-dock-17"});
  EXPECT_EQ(deleted.exitCode, 0) << deleted.err;
  EXPECT_EQ(deleted.out,
            "message vesk-dock-17 is stored as deleted, which keeps no filter: asking the server\n"
            "message vesk-dock-17 (channel VESK, topic support): offered by the server, not stored\n"
            "filter: (eq (reg-val-data \"HKLM\\\\SOFTWARE\\\\Vesk\\\\Dock\" Model) (field MODL))\n" +
                DockEvaluations() + "kept by record 2\n");

  // Port 9 on the loopback address is meant to have nothing listening, so the request cannot be
  // sent.
  UseTestHost("127.0.0.1:9");
  auto unreachable = RunProgram(VUMOCTL_PATH, {"explain", "--test", "no-such-message"});
  // Exit code 3 comes with the transport error's text and its code.
  EXPECT_EQ(unreachable.exitCode, 3);
  EXPECT_EQ(unreachable.err,
            "vumoctl: Unable to send request: A connection with the server could not be "
            "established (error 12029) (code -2)\n");
}

TEST(VumoctlExplain, WrongUsageAndALockedStore) {
  testing_support::TempHome home;
  // Missing, extra and unknown arguments, for explain and for check --explain, each end with code
  // 64 and the usage text.
  for (std::vector<std::string> args : {std::vector<std::string>{"explain"},
                                        {"explain", "a", "b"},
                                        {"explain", "--bogus", "a"},
                                        {"check", "--explain", "--bogus"}}) {
    auto result = RunProgram(VUMOCTL_PATH, args);
    EXPECT_EQ(result.exitCode, 64) << args.back();
    EXPECT_NE(result.err.find("usage: vumoctl"), std::string::npos) << result.err;
  }
  platform::CreateDirectories(home.AppData());
  // While this object holds the store open, explain exits with 4.
  store::Database held(home.AppData() + "/murmex.dat", false);
  EXPECT_EQ(RunProgram(VUMOCTL_PATH, {"explain", "x"}).exitCode, 4);
}

TEST(VumoctlEval, ExplainPrintsTheTreeThenTheValueOrTheError) {
  testing_support::TempHome home;
  setenv("LC_ALL", "C", 1);
  // Makes the reg-val-exists call in the first case true.
  platform::SetRegistryValue(platform::RegistryRoot::LocalMachine, kProductKey, "InstallPath",
                             platform::RegistryValue::String("/opt/vumo"));
  struct {
    std::vector<std::string> args;
    int code;
    std::string out;
  } cases[] = {
      {{"eval", "--explain", "--field", "MODL=X1",
        "(and (eq (field MODL) X1) (reg-val-exists \"HKLM\\\\SOFTWARE\\\\Quorvane Technologies\\\\VUMO "
        "Client\" InstallPath))"},
       0,
       "(and \"1\" \"1\") = \"1\"\n"
       "  (eq \"X1\" \"X1\") = \"1\"\n"
       "    (field \"MODL\") = \"X1\"   read record field MODL = \"X1\"\n"
       "  (reg-val-exists \"HKLM\\\\SOFTWARE\\\\Quorvane Technologies\\\\VUMO Client\" \"InstallPath\") "
       "= \"1\"   read HKLM\\SOFTWARE\\Quorvane Technologies\\VUMO Client : InstallPath = \"/opt/vumo\" "
       "(REG_SZ)\n"
       "value: \"1\" (true)\n"},
      {{"eval", "--explain", "(or (field SERN) (header))"}, 2,
       "(or ...\n"
       "  (field \"SERN\") = \"\"   read record field SERN absent\n"
       "  (header)   failed: Exactly one parameter required for header\n"
       "error: Exactly one parameter required for header\n"},
      {{"eval", "--", "--explain"}, 0, "--explain\n"},  // after "--" it is the expression
  };
  for (const auto& c : cases) {
    auto result = RunProgram(VUMOCTL_PATH, c.args);
    EXPECT_EQ(result.exitCode, c.code) << c.args.back();
    EXPECT_EQ(result.out, c.out) << c.args.back();
    // Every case, the failing one included, writes nothing to standard error.
    EXPECT_EQ(result.err, "") << c.args.back();
  }
}

}  // namespace
