#include <gtest/gtest.h>

#include <functional>

#include "platform/folders.h"
#include "platform/registry.h"
#include "store/database.h"
#include "store/settings.h"
#include "store/subscriptions.h"
#include "support/vendor_service.h"
#include "support/run_program.h"
#include "support/temp_home.h"

namespace {

using testing_support::RunProgram;

TEST(VumoctlEval, PrintsTheValueOrTheFilterError) {
  testing_support::TempHome home;
  setenv("LC_ALL", "C", 1);
  platform::SetRegistryValue(platform::RegistryRoot::LocalMachine,
                             "SOFTWARE\\Quorvane Technologies\\VUMO Client", "InstallPath",
                             platform::RegistryValue::String("/opt/vumo"));
  struct {
    std::vector<std::string> args;
    int code;
    std::string out, err;
  } cases[] = {
      {{"eval", "(and 1 (eq \"Abc\" \"aBC\"))"}, 0, "1\n", ""},
      {{"eval", ""}, 0, "\n", ""},
      {{"eval", "--", "--field"}, 0, "--field\n", ""},
      {{"eval", "--field", "SERN=AB 12", "--field=MODL=Z=1", "(concat (field SERN) / (field MODL))"},
       0, "AB 12/Z=1\n", ""},
      {{"eval", "(field SERN)"}, 0, "\n", ""},
      {{"eval", "(reg-val-data \"HKLM\\\\SOFTWARE\\\\Quorvane Technologies\\\\VUMO Client\" "
                "InstallPath)"},
       0, "/opt/vumo\n", ""},
      {{"eval", "(reg-key-exists \"HKEY_LOCAL_MACHINE\\\\SOFTWARE\")"}, 2, "",
       "Unrecognized root key HKEY\n"},
      {{"eval", "(and 1"}, 2, "", "Malformed s-expression.  Missing closing parenthesis?\n"},
      {{"eval", "(header LANG)"}, 0, "ENU\n", ""},
      {{"eval", "(header vers)"}, 0, "0120\n", ""},
      {{"eval", "(header)"}, 2, "", "Exactly one parameter required for header\n"},
  };
  for (const auto& c : cases) {
    auto result = RunProgram(VUMOCTL_PATH, c.args);
    std::string shown = c.args.back();
    EXPECT_EQ(result.exitCode, c.code) << shown;
    EXPECT_EQ(result.out, c.out) << shown;
    EXPECT_EQ(result.err, c.err) << shown;
  }
}

TEST(VumoctlEval, WrongUsagePrintsTheUsage) {
  for (std::vector<std::string> args :
       {std::vector<std::string>{"eval"}, {"eval", "a", "b"}, {"eval", "--field", "noequals", "x"},
        {"eval", "--bogus", "x"}, {"eval", "--field"}, {}, {"unknown"}}) {
    auto result = RunProgram(VUMOCTL_PATH, args);
    EXPECT_EQ(result.exitCode, 64);
    EXPECT_NE(result.err.find("usage: vumoctl"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
  }
}

// The store in the temporary home, opened for a moment the way the client would.
void WithStore(const testing_support::TempHome& home, const std::function<void(store::Database&)>& work) {
  platform::CreateDirectories(home.AppData());
  store::Database db(home.AppData() + "/murmex.dat", false);
  work(db);
  db.CommitAndRelock();
}

TEST(VumoctlStore, ImportCheckAndListAgainstTheStandInService) {
  testing_support::TempHome home;
  setenv("LC_ALL", "C", 1);
  testing_support::VendorService service(testing_support::DemoScenario());
  platform::SetRegistryValue(platform::RegistryRoot::LocalMachine,
                             "SOFTWARE\\Quorvane Technologies\\VUMO Client", "TestHost",
                             platform::RegistryValue::String(service.HostPort()));

  auto notOptedIn = RunProgram(VUMOCTL_PATH, {"check", "--test"});
  EXPECT_EQ(notOptedIn.exitCode, 0);
  EXPECT_EQ(notOptedIn.out, "The user has not opted in to receive messages: no server was contacted.\n");
  EXPECT_EQ(service.RequestsJson().find("getOffersForRecords"), std::string::npos);

  std::string kelv = home.Path() + "/aero.kelv";
  testing_support::WriteFile(kelv, ">beginmfgrinfo\nmfgr:VESK\n>endmfgrinfo\n>beginrecord\nMFGR:VESK\n"
                                   "MODL:Aero 15\nSERN:SN-1\n>endrecord\n");
  auto imported = RunProgram(VUMOCTL_PATH, {"import", kelv});
  EXPECT_EQ(imported.exitCode, 0) << imported.err;
  EXPECT_EQ(imported.out, "Imported " + kelv + ": 1 records and 0 messages stored.\n");
  auto again = RunProgram(VUMOCTL_PATH, {"import", kelv});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.err.find("was imported before"), std::string::npos);

  WithStore(home, [](store::Database& db) {
    store::Settings settings;
    store::LoadSettings(db, settings);
    settings.Set("UserOptIn", "1");
    store::SaveSettings(settings, db);
    store::Subscriptions subs;
    for (const char* topic : {"support", "offers"}) {
      store::TopicSubscription sub;
      sub.mfgr = "VESK";
      sub.topic = topic;
      store::Add(subs, sub);
    }
    store::SaveSubscriptions(db, subs);
  });

  auto check = RunProgram(VUMOCTL_PATH, {"check", "--test"});
  EXPECT_EQ(check.exitCode, 0) << check.err;
  EXPECT_NE(check.out.find("QORV: topics vumo; "), std::string::npos) << check.out;
  // Topics in catalogue order, which is by title.
  EXPECT_NE(check.out.find("VESK: topics offers, support; 3 offers received, 3 stored\n"),
            std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("unread messages: "), std::string::npos);

  auto list = RunProgram(VUMOCTL_PATH, {"messages"});
  EXPECT_EQ(list.exitCode, 0);
  EXPECT_TRUE(list.out.starts_with("id\tchannel\ttopic\tadded\tstate\torder\ttitle\turl\n"));
  EXPECT_NE(list.out.find("\tVESK\tsupport\t"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("-- Message from Test Server"), std::string::npos);

  // A later import keeps the subscriptions it found.
  std::string second = home.Path() + "/second.kelv";
  testing_support::WriteFile(second, ">beginmfgrinfo\nmfgr:VESK\n>endmfgrinfo\n>beginrecord\nMFGR:VESK\n"
                                     "MODL:Aero 17\nSERN:SN-2\n>endrecord\n");
  EXPECT_EQ(RunProgram(VUMOCTL_PATH, {"import", second}).exitCode, 0);
  WithStore(home, [](store::Database& db) {
    store::Subscriptions subs;
    store::LoadSubscriptions(db, subs);
    EXPECT_EQ(store::SubscribedTopicCount(subs, "VESK"), 2);
  });

  // While the client holds the store, every command says so.
  WithStore(home, [](store::Database&) {
    auto locked = RunProgram(VUMOCTL_PATH, {"messages"});
    EXPECT_EQ(locked.exitCode, 4);
    EXPECT_NE(locked.err.find("the message store is in use"), std::string::npos) << locked.err;
  });
}

TEST(VumoctlStore, AServerErrorEndsTheCheckWithCodeThree) {
  testing_support::TempHome home;
  platform::SetRegistryValue(platform::RegistryRoot::LocalMachine,
                             "SOFTWARE\\Quorvane Technologies\\VUMO Client", "TestHost",
                             platform::RegistryValue::String("127.0.0.1:9"));
  WithStore(home, [](store::Database& db) {
    store::Settings settings;
    store::LoadSettings(db, settings);
    settings.Set("UserOptIn", "1");
    store::SaveSettings(settings, db);
  });
  auto check = RunProgram(VUMOCTL_PATH, {"check", "--test"});
  EXPECT_EQ(check.exitCode, 3);
  EXPECT_EQ(check.err,
            "vumoctl: Unable to send request: A connection with the server could not be "
            "established (error 12029) (code -2)\n");
}

}  // namespace
