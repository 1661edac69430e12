// A check killed (SIGKILL) at twenty moments spread over its run, during the requests and during
// the save: after every kill the store is whole, the next run opens it, and every message
// committed before is still there.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "platform/folders.h"
#include "platform/product.h"
#include "platform/registry.h"
#include "store/database.h"
#include "store/settings.h"
#include "store/subscriptions.h"
#include "support/run_program.h"
#include "support/temp_home.h"
#include "support/vendor_service.h"

namespace {

using Clock = std::chrono::steady_clock;
using testing_support::RunProgram;

// Twenty channels, each with ten offers per round.
constexpr int kChannels = 20;
constexpr int kKills = 20;

// Channels 0 to 19 become C10 to C29, all the same length.
std::string Code(int channel) { return "C" + std::to_string(10 + channel); }

// A scenario of `kChannels` channels of one topic each, offering `rounds` batches of offers per
// channel (each round adds new ids), every reply a little slow.
std::string WriteScenario(const std::string& folder, int rounds) {
  // Both texts are JSON arrays built by hand; the comma logic depends on each starting with "[".
  std::string catalogue = "[", offers = "[";
  for (int c = 0; c < kChannels; ++c) {
    catalogue += (c ? "," : "") + std::string(R"({"mfgr": ")") + Code(c) + R"(", "channel_title": "Channel )" +
                 Code(c) + R"(", "topics": [{"topic": "t", "topic_title": "T", "fields": []}]})";
    for (int round = 0; round < rounds; ++round)
      for (int k = 0; k < 10; ++k) {
        // Ids carry the channel, the round and the index, so every round adds ten ids per channel
        // that no earlier round had.
        std::string id = Code(c) + "-" + std::to_string(round) + "-" + std::to_string(k);
        // offers.size() > 1 tells whether anything follows the opening bracket, so no comma comes
        // before the first entry.
        offers += (offers.size() > 1 ? "," : "") + std::string(R"({"mfgr": ")") + Code(c) +
                  R"(", "topic": "t", "struct": {"id": ")" + id + R"(", "name": "t", "offer": "Offer )" + id +
                  R"(", "url": "http://x/)" + id + R"(", "summary": ")" + std::string(400, 's') + "\"}}";
      }
  }
  testing_support::WriteFile(folder + "/catalogue.json", catalogue + "]");
  testing_support::WriteFile(folder + "/offers.json", offers + "]");
  // Every offer reply waits 0.05 s, which stretches the run and gives the kills room to land
  // during the requests.
  testing_support::WriteFile(folder + "/behaviour.json", R"({"getOffersForRecords": {"delay": 0.05}})");
  return folder;
}

std::set<std::string> StoredIds(const testing_support::TempHome& home, std::string* integrity) {
  // Opens the store the way the check does and reads SQLite's integrity_check, which gives "ok"
  // for a sound file.
  store::Database db(home.AppData() + "/murmex.dat", false);
  *integrity = db.Query("PRAGMA integrity_check")[0]["integrity_check"];
  std::set<std::string> ids;
  for (auto& row : db.Query("SELECT msgid FROM Message")) ids.insert(row["msgid"]);
  return ids;
}

TEST(VumoctlKillLoop, AKilledCheckNeverDamagesTheStoreOrLosesWhatWasCommitted) {
  testing_support::TempHome home;
  std::string scenarios = home.Path() + "/scenarios/";
  testing_support::VendorService service(WriteScenario(scenarios + "0", 1));
  platform::SetRegistryValue(platform::RegistryRoot::LocalMachine, platform::kProductKey, "TestHost",
                             platform::RegistryValue::String(service.HostPort()));
  {
    platform::CreateDirectories(home.AppData());
    store::Database db(home.AppData() + "/murmex.dat", false);
    store::Settings settings;
    store::LoadSettings(db, settings);
    settings.Set("UserOptIn", "1");
    // Automatic updates are turned off, so a check does only the message work being timed and
    // killed.
    settings.Set("AutomaticUpdates", "0");
    ASSERT_TRUE(store::SaveSettings(settings, db));
    store::Subscriptions subscriptions;
    // One subscription to topic "t" for each of the twenty channels.
    for (int c = 0; c < kChannels; ++c) store::Add(subscriptions, store::TopicSubscription{.mfgr = Code(c), .topic = "t"});
    ASSERT_TRUE(store::SaveSubscriptions(db, subscriptions));
    ASSERT_TRUE(db.CommitAndRelock());
  }
  // One whole run tells how long a check takes here.
  auto started = Clock::now();
  // The length of this full run is used to spread the kill times below.
  ASSERT_EQ(RunProgram(VUMOCTL_PATH, {"check", "--test"}).exitCode, 0);
  auto length = Clock::now() - started;
  std::string integrity;
  std::set<std::string> committed = StoredIds(home, &integrity);
  // After one round, 20 channels times 10 offers gives 200 stored messages.
  ASSERT_EQ(committed.size(), size_t{kChannels * 10});

  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    // Scenario kill + 1 has kill + 2 rounds, so every run is offered one round of ids that no
    // earlier scenario had.
    service.LoadScenario(WriteScenario(scenarios + std::to_string(kill + 1), kill + 2));  // new offers
    {
      // SIGKILL is the signal the child gets when stopped, so the check cannot clean up.
      testing_support::ChildProcess check({VUMOCTL_PATH, "check", "--test"}, {}, SIGKILL);
      // Waits length times (kill + 0.5) / 20, so the kills fall from 2.5% to 97.5% of a full run.
      std::this_thread::sleep_for(length * (kill + 0.5) / kKills);
      check.Stop();
      check.Exited(std::chrono::seconds(10));
    }
    std::set<std::string> stored = StoredIds(home, &integrity);
    EXPECT_EQ(integrity, "ok");
    // Everything stored after the previous kill must still be there.
    for (const std::string& id : committed) ASSERT_TRUE(stored.count(id)) << id << " was lost";
    EXPECT_EQ(RunProgram(VUMOCTL_PATH, {"messages"}).exitCode, 0);  // the next run opens the store
    // What this run left becomes the floor for the next kill.
    committed = stored;
  }
  ASSERT_EQ(RunProgram(VUMOCTL_PATH, {"check", "--test"}).exitCode, 0);
  // The last scenario has 21 rounds, so a full run ends with 20 × 10 × 21 = 4200 messages.
  EXPECT_EQ(StoredIds(home, &integrity).size(), size_t{kChannels * 10 * (kKills + 1)});
}

}  // namespace
