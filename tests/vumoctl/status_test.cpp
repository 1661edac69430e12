#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/date_time.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "store/check_log.h"
#include "store/message_store.h"
#include "store/database.h"
#include "store/settings.h"
#include "store/subscriptions.h"
#include "support/run_program.h"
#include "support/temp_home.h"
#include "support/vendor_service.h"

namespace {

using testing_support::RunProgram;

class VumoctlStatus : public ::testing::Test {
 protected:
  // Set before any program starts, so that programs started afterwards see the C locale and the
  // exact text comparisons hold on any machine.
  VumoctlStatus() { setenv("LC_ALL", "C", 1); }

  void WithStore(const std::function<void(store::Database&)>& work) {
    // The store of the current home: a test may stack a fresh home over the fixture's.
    platform::CreateDirectories(platform::AppDataDirectory());
    store::Database db(platform::AppDataDirectory() + "/murmex.dat", false);
    // Work runs while the store is open here, so any program a test starts inside it finds the
    // store in use; WrongUsageAndABusyStore relies on this.
    work(db);
    db.CommitAndRelock();
  }

  // Opts in with the given UpdateFrequency and subscribes to two topics of one channel; after
  // OptIn with the default "0", status reports the frequency as "daily".
  void OptIn(const std::string& frequency = "0") {
    WithStore([&](store::Database& db) {
      store::Settings settings;
      store::LoadSettings(db, settings);
      settings.Set("UserOptIn", "1");
      settings.Set("UpdateFrequency", frequency);
      EXPECT_TRUE(store::SaveSettings(settings, db));
      store::Subscriptions subs;
      // Added as support then offers, but status lists them the way kSubscribed shows, offers
      // first.
      for (const char* topic : {"support", "offers"})
        store::Add(subs, store::TopicSubscription{.mfgr = "VESK", .topic = topic});
      EXPECT_TRUE(store::SaveSubscriptions(db, subs));
    });
  }

  void UseService(const testing_support::VendorService& service) {
    // The TestHost value, written under the local-machine root, holds the service's host and port,
    // and the client sends its requests there.
    platform::SetRegistryValue(platform::RegistryRoot::LocalMachine,
                               "SOFTWARE\\Quorvane Technologies\\VUMO Client", "TestHost",
                               platform::RegistryValue::String(service.HostPort()));
  }

  store::CheckRecord LastCheck() {
    store::CheckRecord record;
    // value_or keeps the default-constructed record when no check has been recorded yet.
    WithStore([&](store::Database& db) { record = store::LastCheckRecord(db).value_or(record); });
    return record;
  }

  // The UTC text of a timestamp, wrapped in quotes as a JSON string value.
  static std::string Time(int64_t time) { return "\"" + platform::UtcTimeText(time) + "\""; }

  // The whole JSON of a status whose next run is unknown (no timer, no launcher in the test's home).
  static std::string Json(bool optedIn, const std::string& subscriptions, const std::string& messages,
                          const std::string& lastCheck, const std::string& lastSuccess,
                          const std::string& staleAndWarning) {
    return std::string("{\"opted_in\": ") + (optedIn ? "true" : "false") + ", \"subscriptions\": " +
           subscriptions + ", \"messages\": " + messages + ", \"check_frequency\": \"daily\", " +
           "\"last_check\": " + lastCheck + ", \"last_successful_check\": " + lastSuccess +
           ", \"next_run\": {\"by\": \"none\", \"at\": null, \"detail\": \"\"}, " +
           staleAndWarning + "}\n";
  }

  // Rebuilds the last_check object from a record in the program's field order; text fields go in
  // as they are, so a record's texts must need no JSON escaping for this to match.
  static std::string CheckJson(const store::CheckRecord& r) {
    return "{\"started\": " + Time(r.started) + ", \"ended\": " + Time(r.ended) +
           ", \"outcome\": \"" + r.outcome + "\", \"error_code\": " + std::to_string(r.errorCode) +
           ", \"error_text\": \"" + r.errorText + "\", \"endpoint\": \"" + r.endpoint +
           "\", \"channels\": " + std::to_string(r.channels) +
           ", \"offers_received\": " + std::to_string(r.received) +
           ", \"stored\": " + std::to_string(r.stored) + ", \"dropped\": " +
           std::to_string(r.dropped) + ", \"expired\": " + std::to_string(r.expired) + "}";
  }

  testing_support::TempHome home_;
};

// The stale and warning fields of a status that is not stale.
constexpr const char* kFresh = "\"stale\": false, \"warning\": null";
// What status shows for the two topics OptIn subscribes to.
constexpr const char* kSubscribed = "{\"VESK\": [\"offers\", \"support\"]}";

TEST_F(VumoctlStatus, BeforeOptInAfterACheckAndAfterAServerError) {
  // On an empty home: not opted in, no subscriptions, no messages and no checks, yet exit code 0.
  auto before = RunProgram(VUMOCTL_PATH, {"status", "--json"});
  EXPECT_EQ(before.exitCode, 0) << before.err;
  EXPECT_EQ(before.out, Json(false, "{}", "{\"unread\": 0, \"total\": 0}", "null", "null", kFresh));

  testing_support::VendorService service(testing_support::DemoScenario());
  UseService(service);
  OptIn();
  ASSERT_EQ(RunProgram(VUMOCTL_PATH, {"check", "--test"}).exitCode, 0);
  // Read from the store rather than from the check's output, so the expected JSON carries the
  // exact recorded times and counts.
  store::CheckRecord ok = LastCheck();
  EXPECT_EQ(ok.outcome, "ok");
  EXPECT_EQ(ok.endpoint, service.RpcUrl() + "?debug=1");  // the test endpoint
  auto after = RunProgram(VUMOCTL_PATH, {"status", "--json"});
  EXPECT_EQ(after.exitCode, 0) << after.err;
  // After one check on an empty store every stored message is new and unread, so unread and total
  // both equal ok.stored.
  std::string messages = "{\"unread\": " + std::to_string(ok.stored) + ", \"total\": " +
                         std::to_string(ok.stored) + "}";
  EXPECT_EQ(after.out, Json(true, kSubscribed, messages, CheckJson(ok), Time(ok.ended), kFresh));

  // Copies the demo scenario into the home and overrides its behaviour, so the service answers the
  // request for VESK with fault 9, "busy"; LoadScenario switches the running service to it.
  std::string faulty = home_.Path() + "/faulty";
  std::filesystem::copy(testing_support::DemoScenario(), faulty, std::filesystem::copy_options::recursive);
  testing_support::WriteFile(faulty + "/behaviour.json", R"({"getOffersForRecords": {"mfgr": "VESK", "fault": {"faultCode": 9, "faultString": "busy"}}})");
  service.LoadScenario(faulty);
  // A server fault ends the check with exit code 3 and is recorded with the fault's code and text.
  EXPECT_EQ(RunProgram(VUMOCTL_PATH, {"check", "--test"}).exitCode, 3);
  store::CheckRecord failed = LastCheck();
  EXPECT_EQ(failed.outcome, "server error");
  EXPECT_EQ(failed.errorCode, 9);
  EXPECT_EQ(failed.errorText, "busy");
  auto afterError = RunProgram(VUMOCTL_PATH, {"status", "--json"});
  EXPECT_EQ(afterError.exitCode, 0);
  // last_check now shows the failure while last_successful_check stays at ok.ended, and the
  // messages from the first check are unchanged.
  EXPECT_EQ(afterError.out,
            Json(true, kSubscribed, messages, CheckJson(failed), Time(ok.ended), kFresh));

  // The plain-text form reports the same state: opt-in, subscriptions, the last failure with its
  // code and text, and the missing scheduler.
  auto text = RunProgram(VUMOCTL_PATH, {"status"});
  EXPECT_NE(text.out.find("opted in: yes\nsubscriptions:\n  VESK: offers support\n"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("; server error (9): busy\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("next scheduled run: none (no timer or launcher is registered)\n"),
            std::string::npos);
}

// No success for more than twice the check frequency: a warning and exit code 5. A client that
// never succeeded counts from its oldest recorded check; manual checks allow 14 days.
TEST_F(VumoctlStatus, StaleWhenNoCheckSucceededForTwiceTheFrequency) {
  const int64_t day = 86400;
  int64_t now = platform::Now();
  // Each case gives a frequency, the recorded checks as days ago and outcome, and the expected
  // staleness. With "0" the limit is twice a day, so 2 days: a success 3 days ago is stale, 1 day
  // ago is not. The third case never succeeded, so it counts from its oldest check, 5 days ago.
  // With "3" the 14-day manual limit applies: 13 days is fresh, 15 is stale, and a cancelled check
  // 1 day ago is no success.
  struct {
    const char* frequency;
    std::vector<std::pair<int64_t, const char*>> checks;  // days ago, outcome
    bool stale;
  } cases[] = {
      {"0", {{3, "ok"}}, true},
      {"0", {{1, "ok"}}, false},
      {"0", {{5, "server error"}, {0, "server error"}}, true},
      {"1", {{10, "ok"}}, false},
      {"3", {{13, "ok"}}, false},
      {"3", {{15, "ok"}, {1, "cancelled"}}, true},
  };
  for (const auto& c : cases) {
    // Stacked over the fixture's home; OptIn and WithStore use the current home, so each case
    // starts from an empty store.
    testing_support::TempHome home;  // a fresh home for each case
    OptIn(c.frequency);
    WithStore([&](store::Database& db) {
      for (const auto& [daysAgo, outcome] : c.checks) {
        store::CheckRecord record;
        // Start and end are the same instant; for 3 days ago that is now - 259200 seconds.
        record.started = record.ended = now - daysAgo * day;
        record.outcome = outcome;
        ASSERT_TRUE(store::RecordCheck(db, record));
      }
    });
    auto status = RunProgram(VUMOCTL_PATH, {"status"});
    // A stale status exits 5 and its text carries the warning; a fresh one exits 0 without it.
    EXPECT_EQ(status.exitCode, c.stale ? 5 : 0) << c.frequency << " " << status.out;
    EXPECT_EQ(status.out.find("warning: no check has succeeded") != std::string::npos, c.stale)
        << status.out;
    // Compares addresses to find the last case, the only one whose JSON warning, which names the
    // manual-check limit, is checked.
    if (&c != &cases[std::size(cases) - 1]) continue;
    auto json = RunProgram(VUMOCTL_PATH, {"status", "--json"});
    EXPECT_EQ(json.exitCode, 5);
    EXPECT_NE(json.out.find("\"stale\": true, \"warning\": \"warning: no check has succeeded for "
                            "more than 14 days (manual checks)\"}"),
              std::string::npos)
        << json.out;
  }
}

// Whatever a stored message holds, the JSON output parses, with every text as it is stored
// (bytes that are not UTF-8 become U+FFFD).
TEST_F(VumoctlStatus, JsonOutputParsesWhateverTheStoreHolds) {
  OptIn();
  WithStore([](store::Database& db) {
    store::Message message;
    // The id holds a quote, the url a backslash, and the title a tab, a control byte, an invalid
    // byte and a valid two-byte UTF-8 character, so each needs escaping or replacing in JSON.
    message.id = "odd\"id";
    message.dirty = message.unread = true;
    message.params = {{"mfgr", "VESK"}, {"topic", "support"}, {"added", "2026-01-01"},
                      {"url", "http://x/?a=1&b=\\"}, {"title", "tab\there \x01 \xff end \xc3\xa9"}};
    store::MessageList list;
    store::Merge(list, message, 0);
    ASSERT_TRUE(store::SaveDirty(db, list));
  });
  // The script asserts the decoded values: the quote, tab and control byte survive, 0xff becomes
  // U+FFFD and the valid bytes decode to é; a failing assert makes python exit nonzero with the
  // message on standard error.
  std::string check = "import json,sys\n"
                      "m = json.load(open(sys.argv[1]))\n"
                      "assert m[0]['id'] == 'odd\"id', m\n"
                      "assert m[0]['title'] == 'tab\\there \\x01 \\ufffd end \\u00e9', m\n"
                      "assert m[0]['unread'] is True and m[0]['channel'] == 'VESK', m\n"
                      "s = json.load(open(sys.argv[2]))\n"
                      "assert s['messages'] == {'unread': 1, 'total': 1}, s\n";
  std::string messages = home_.Path() + "/messages.json", status = home_.Path() + "/status.json";
  // Each output is saved to a file in the home, and both paths are passed to the python script as
  // its arguments.
  testing_support::WriteFile(messages, RunProgram(VUMOCTL_PATH, {"messages", "--json"}).out);
  testing_support::WriteFile(status, RunProgram(VUMOCTL_PATH, {"status", "--json"}).out);
  auto parsed = RunProgram("/usr/bin/python3", {"-c", check, messages, status});
  EXPECT_EQ(parsed.exitCode, 0) << parsed.err;
}

// Without a journal the log goes to standard error: one line per check by default, every request
// with --verbose.
TEST_F(VumoctlStatus, TheCheckIsLoggedToStandardErrorWithoutAJournal) {
  testing_support::VendorService service(testing_support::DemoScenario());
  UseService(service);
  OptIn();
  // Sends the log to standard error, as a process without a journal would; the setting stays in
  // this process for the later programs it starts.
  setenv("VUMO_LOG", "stderr", 1);
  auto check = RunProgram(VUMOCTL_PATH, {"check", "--test"});
  EXPECT_EQ(check.exitCode, 0);
  std::string prefix = "vumoctl: check at ";
  // One summary line per check: the prefix, the time, the endpoint with its counts, then the
  // outcome.
  ASSERT_TRUE(check.err.starts_with(prefix)) << check.err;
  EXPECT_NE(check.err.find(" with " + service.RpcUrl() + "?debug=1: channels asked 2, offers "
                           "received "),
            std::string::npos)
      << check.err;
  EXPECT_TRUE(check.err.ends_with("; ok\n")) << check.err;
  // Without --verbose no per-request "rpc: " lines appear.
  EXPECT_EQ(check.err.find("rpc: "), std::string::npos);

  // --verbose before the command adds a line for each request.
  auto verbose = RunProgram(VUMOCTL_PATH, {"--verbose", "check", "--test"});
  EXPECT_EQ(verbose.exitCode, 0);
  EXPECT_NE(verbose.err.find("vumoctl: rpc: getOffersForRecords to "), std::string::npos)
      << verbose.err;
}

TEST_F(VumoctlStatus, WrongUsageAndABusyStore) {
  // Unknown options on status and messages exit 64.
  EXPECT_EQ(RunProgram(VUMOCTL_PATH, {"status", "--bogus"}).exitCode, 64);
  EXPECT_EQ(RunProgram(VUMOCTL_PATH, {"messages", "--xml"}).exitCode, 64);
  // The fixture holds the store open while status runs, so status exits 4.
  WithStore([](store::Database&) { EXPECT_EQ(RunProgram(VUMOCTL_PATH, {"status"}).exitCode, 4); });
}

}  // namespace
