#include <gtest/gtest.h>

#include <filesystem>

#include "../store/message_reference.h"
#include "engine_fixture.h"
#include "server/proxy_error.h"
#include "store/check_log.h"
#include "support/fake_server.h"
#include "support/stored_messages.h"

namespace engine {
namespace {

// One offer of the scenario: channel, topic and the struct members as JSON text.
std::string Offer(const std::string& mfgr, const std::string& topic, const std::string& id,
                  const std::string& extra = "") {
  return R"({"mfgr": ")" + mfgr + R"(", "topic": ")" + topic + R"(", "struct": {"id": ")" + id +
         R"(", "name": ")" + topic + R"(", "offer": "Title )" + id + R"(", "url": "http://x/)" + id +
         "\"" + extra + "}}";
}

std::string Offers(const std::vector<std::string>& offers) {
  std::string json = "[";
  for (const std::string& offer : offers) json += (json.size() > 1 ? "," : "") + offer;
  return json + "]";
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class CheckCycleTest : public EngineTest {
 protected:
  void Check() {
    Doc().LoadChannels();
    Doc().CheckForMessages();
  }
  // Checks one subscribed channel the service has no offers for; the service's request log.
  std::string CheckWithoutOffers() {
    Scenario("offers.json", Offers({}));
    StartService();
    StoreChannel("VESK", {"support"});
    Subscribe("VESK", "support");
    Check();
    return Requests();
  }
};

TEST_F(CheckCycleTest, WithoutSubscriptionsOnlyTheProductTopicIsAskedWhenUpdatesAreOn) {
  Scenario("offers.json", Offers({Offer("QORV", "vumo", "q1")}));
  StartService();
  StoreChannel("QORV", {"tips", "vumo"});
  StoreChannel("VESK", {"support"});
  settings_.Set("AutomaticUpdates", "1");
  Check();
  std::string log = Requests();
  EXPECT_EQ(Count(log, "\"method\": \"getOffersForRecords\""), 1u) << log;
  EXPECT_NE(log.find("\"mfgr\": \"QORV\""), std::string::npos);
  EXPECT_EQ(Count(log, "\"topic\": \"vumo\""), 1u);
  EXPECT_EQ(log.find("\"topic\": \"tips\""), std::string::npos);
  EXPECT_TRUE(Doc().Subscriptions().byKey.empty());  // no stamps without a subscription
  EXPECT_EQ(Doc().CurrentMessage().id, "");
  ASSERT_EQ(Doc().DisplayList(), std::vector<std::string>{"q1"});
}

// The requests describe the client as the host information the document was given.
TEST_F(CheckCycleTest, RequestsCarryTheDocumentsHostInfo) {
  environment_.hostInfo = server::HostInfo("DEU", "DE");
  std::string log = CheckWithoutOffers();
  EXPECT_EQ(Count(log, "\"lang\": \"DEU\""), 1u) << log;
  EXPECT_EQ(Count(log, "\"ctry\": \"DE\""), 1u);
  EXPECT_EQ(Count(log, "\"sess\": \"" + Doc().Host().SessionId() + "\""), 1u);
}

TEST_F(CheckCycleTest, WithUpdatesOffAndNoSubscriptionsNothingIsAsked) {
  StartService();
  StoreChannel("QORV", {"vumo"});
  Check();
  EXPECT_EQ(Count(Requests(), "\"method\": \"getOffersForRecords\""), 0u);
}

TEST_F(CheckCycleTest, AChannelWithoutRecordsSendsOnePlaceholder) {
  std::string log = CheckWithoutOffers();
  EXPECT_EQ(Count(log, "\"data\": {"), 1u);
  EXPECT_EQ(Count(log, "\"USID\": \"u-1\""), 1u) << log;  // the placeholder's data: USID only
}

TEST_F(CheckCycleTest, OffersAreFilteredMergedExpiredAndStored) {
  Scenario("offers.json",
           Offers({Offer("VESK", "support", "kept"),
                   Offer("VESK", "support", "filtered", R"x(, "message_filter": "(eq (field MODL) \"Other\")")x"),
                   Offer("VESK", "support", "passes", R"x(, "message_filter": "(eq (field MODL) \"Aero 15\")")x"),
                   Offer("VESK", "support", "expired", R"(, "endtime": "1")"),
                   Offer("VESK", "support", "read"), Offer("VESK", "support", "gone")}));
  StartService();
  StoreChannel("VESK", {"support"});
  store::RegRecord record;
  record.fields = {{"MFGR", "VESK"}, {"MODL", "Aero 15"}};
  Doc().AddRegistrationRecords("VESK", {record});
  // The user read one of them and deleted another before.
  store::MessageList earlier;
  for (const char* id : {"read", "gone"}) {
    store::Message m;
    m.id = id;
    m.dirty = true;
    m.unread = std::string(id) != "read";
    m.deleted = std::string(id) == "gone";
    m.params = {{"mfgr", "VESK"}, {"topic", "support"}, {"added", "2011-01-01"}, {"url", "u"}};
    store::Merge(earlier, m, now_);
  }
  store::SaveDirty(db_, earlier);
  Subscribe("VESK", "support");
  Check();

  EXPECT_EQ(Scalar("SELECT COUNT(*) AS n FROM Message WHERE msgid='filtered'", "n"), "0");
  EXPECT_EQ(Scalar("SELECT deleted FROM Message WHERE msgid='expired'", "deleted"), "1");
  EXPECT_EQ(Scalar("SELECT read FROM Message WHERE msgid='read'", "read"), "1");
  EXPECT_EQ(Scalar("SELECT deleted FROM Message WHERE msgid='gone'", "deleted"), "1");
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS n FROM MessageParam WHERE msgid='gone'", "n"), "0");
  EXPECT_EQ(Scalar("SELECT value FROM MessageParam WHERE msgid='kept' AND param='title'", "value"),
            "Title kept");
  EXPECT_EQ(Doc().DisplayList(), (std::vector<std::string>{"read", "kept", "passes"}));
  ASSERT_EQ(Doc().LastCheck().size(), 1u);
  EXPECT_EQ(Doc().LastCheck()[0].offersReceived, 6u);
  EXPECT_EQ(Doc().LastCheck()[0].offersStored, 5u);
}

TEST_F(CheckCycleTest, AFilteredOfferStillCountsAsAnArrival) {
  Scenario("offers.json", Offers({Offer("VESK", "support", "f", R"x(, "message_filter": "(eq 1 0)")x")}));
  StartService();
  StoreChannel("VESK", {"support"});
  Subscribe("VESK", "support");
  store::Message stored;
  stored.id = "stale";
  stored.unread = true;
  stored.params = {{"mfgr", "VESK"}, {"topic", "support"}, {"added", "2011-01-01"}, {"url", "u"}};
  // A message in memory the store no longer holds: the reload after the arrival replaces it
  // with the store's.
  ASSERT_TRUE(testing_support::ReplaceStoredMessages(db_, {stored}));
  Doc().ReloadMessages();
  stored.id = "old";
  ASSERT_TRUE(testing_support::ReplaceStoredMessages(db_, {stored}));
  Check();
  EXPECT_EQ(Doc().DisplayList(), std::vector<std::string>{"old"});
}

TEST_F(CheckCycleTest, TimeStampsAreSetOnceAndTitlesMarkedInTestMode) {
  Scenario("offers.json", Offers({Offer("VESK", "support", "a")}));
  StartService();
  startup_.testMode = true;
  StoreChannel("VESK", {"support", "news"});
  Subscribe("VESK", "support");
  Subscribe("VESK", "news");
  Check();
  const store::TopicSubscription& support = Doc().Subscriptions().byKey.at("VESK:support");
  EXPECT_EQ(support.firstCheck, now_);
  EXPECT_EQ(support.lastCheck, now_);
  EXPECT_EQ(support.lastDownload, now_);
  EXPECT_EQ(Doc().Subscriptions().byKey.at("VESK:news").lastCheck, 0);  // nothing arrived for it
  EXPECT_EQ(Doc().Subscriptions().byKey.at("VESK:news").firstCheck, now_);
  EXPECT_EQ(store::Find(Doc().Messages(), "a").Param("title"), "Title a -- Message from Test Server");

  now_ += 3600;
  Check();
  EXPECT_EQ(Doc().Subscriptions().byKey.at("VESK:support").lastCheck, now_ - 3600);
  EXPECT_NE(Requests().find("\"lastCheck\": " + std::to_string(now_ - 3600)), std::string::npos);
}

TEST_F(CheckCycleTest, AServerErrorInTheThirdOfFiveChannelsKeepsTheFirstTwo) {
  std::vector<std::string> codes = {"AAAA", "BBBB", "CCCC", "DDDD", "EEEE"};
  std::vector<std::string> offers;
  for (const std::string& code : codes) offers.push_back(Offer(code, "t", code + "-1"));
  Scenario("offers.json", Offers(offers));
  Scenario("behaviour.json",
           R"({"getOffersForRecords": {"mfgr": "CCCC", "fault": {"faultCode": 9, "faultString": "busy"}}})");
  StartService();
  for (const std::string& code : codes) {
    StoreChannel(code, {"t"});
    Subscribe(code, "t");
  }
  Doc().LoadChannels();
  try {
    Doc().CheckForMessages();
    ADD_FAILURE() << "no error";
  } catch (const server::ProxyError& e) {
    EXPECT_EQ(e.Code(), 9);
    EXPECT_STREQ(e.what(), "busy");
  }
  EXPECT_TRUE(Doc().Messages().messages.empty());  // the view's list is not reloaded
  Doc().SaveState();
  EXPECT_EQ(Scalar("SELECT group_concat(msgid) AS ids FROM Message", "ids"), "AAAA-1,BBBB-1");
  EXPECT_EQ(Count(Requests(), "\"method\": \"getOffersForRecords\""), 3u);
}

// Every check leaves one entry in the store's check log and one line in the log, however it
// ends; a failed check keeps the time of the last one that succeeded.
TEST_F(CheckCycleTest, EveryCheckIsRecordedAndLoggedWithItsCountsAndOutcome) {
  Scenario("offers.json",
           Offers({Offer("VESK", "support", "kept"),
                   Offer("VESK", "support", "dropped", R"x(, "message_filter": "(eq 1 0)")x"),
                   Offer("VESK", "support", "ended", R"(, "endtime": "1")")}));
  StartService();
  StoreChannel("VESK", {"support"});
  Subscribe("VESK", "support");
  std::string url = environment_.serverUrl();
  {
    testing_support::TraceCapture trace;
    int64_t started = now_;
    Doc().LoadChannels();
    RunToEnd(*Doc().RefreshAndCheckOperation(nullptr));
    EXPECT_EQ(trace.Notices(), std::vector<std::string>{
        "check at 2023-11-14T22:13:20Z (0 s) with " + url + ": channels asked 1, offers received "
        "3, stored 2, dropped by a filter 1, expired 1; ok"});
    std::optional<store::CheckRecord> record = store::LastCheckRecord(db_);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->started, started);
    EXPECT_EQ(record->lastSuccess, started);
    EXPECT_EQ(record->endpoint, url);
  }
  Scenario("behaviour.json",
           R"({"getOffersForRecords": {"mfgr": "VESK", "fault": {"faultCode": 9, "faultString": "busy"}}})");
  service_->LoadScenario(scenario_);  // read again with the fault
  int64_t succeeded = now_;
  now_ += 3600;
  testing_support::TraceCapture trace;
  EXPECT_THROW(Check(), server::ProxyError);
  EXPECT_TRUE(Traced(trace, "check at 2023-11-14T23:13:20Z (0 s) with " + url +
                                ": channels asked 1, offers received 0, stored 0, dropped by a "
                                "filter 0, expired 0; server error (9): busy"));
  std::optional<store::CheckRecord> record = store::LastCheckRecord(db_);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->outcome, "server error");
  EXPECT_EQ(record->lastSuccess, succeeded);
  EXPECT_EQ(store::FirstCheckStart(db_), succeeded);
  // Nothing but the log's own table is written by recording.
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS n FROM vumo_check_log", "n"), "2");
}

// A check whose writes fail stores nothing of it, keeps the subscriptions' times as they were and
// fails the way a server error does, so the window shows it there.
TEST_F(CheckCycleTest, ACheckOnAFullStoreFailsAndStoresNothing) {
  std::string summary(20000, 's');
  Scenario("offers.json",
           Offers({Offer("VESK", "support", "a", R"(, "summary": ")" + summary + "\"")}));
  StartService();
  StoreChannel("VESK", {"support"});
  Subscribe("VESK", "support");
  ASSERT_TRUE(store::EnsureMessageTables(db_));
  ASSERT_TRUE(Doc().SaveState());
  Fill();
  testing_support::TraceCapture trace;
  try {
    Check();
    ADD_FAILURE() << "no error";
  } catch (const server::ProxyError& e) {
    EXPECT_EQ(e.Code(), StoreWriteError::kCode);
    EXPECT_STREQ(e.what(), "The message store could not be written: database or disk is full");
  }
  EXPECT_TRUE(
      Traced(trace, "check: the message store could not be written: database or disk is full"));
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS n FROM Message", "n"), "0");
  EXPECT_EQ(Doc().Subscriptions().byKey.at("VESK:support").firstCheck, 0);
  EXPECT_EQ(Doc().Subscriptions().byKey.at("VESK:support").lastDownload, 0);
  ASSERT_EQ(Doc().LastCheck().size(), 1u);
  EXPECT_EQ(Doc().LastCheck()[0].offersReceived, 1u);
  EXPECT_EQ(Doc().LastCheck()[0].offersStored, 0u);
  EXPECT_TRUE(Doc().DisplayList().empty());

  Unfill();
  Check();
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS n FROM Message", "n"), "1");
  EXPECT_EQ(Doc().Subscriptions().byKey.at("VESK:support").lastDownload, now_);
  EXPECT_EQ(Doc().DisplayList(), std::vector<std::string>{"a"});
}

// A check and its record are committed together: when the record cannot be written, nothing of
// the check is kept and the failure is recorded instead.
TEST_F(CheckCycleTest, ACheckWhoseRecordCannotBeWrittenStoresNothing) {
  Scenario("offers.json", Offers({Offer("VESK", "support", "a")}));
  StartService();
  StoreChannel("VESK", {"support"});
  Subscribe("VESK", "support");
  ASSERT_FALSE(store::LastCheckRecord(db_));  // makes the log's table
  ASSERT_TRUE(db_.Write("CREATE TRIGGER refuse BEFORE INSERT ON vumo_check_log WHEN NEW.outcome "
                        "= 'ok' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  testing_support::TraceCapture trace;
  EXPECT_THROW(Check(), server::ProxyError);
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS n FROM Message", "n"), "0");
  std::optional<store::CheckRecord> record = store::LastCheckRecord(db_);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->outcome, "store error");
  EXPECT_EQ(record->errorText, "The message store could not be written: refused");

  ASSERT_TRUE(db_.Write("DROP TRIGGER refuse"));
  Check();
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS n FROM Message", "n"), "1");
  EXPECT_EQ(store::LastCheckRecord(db_)->outcome, "ok");
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS n FROM vumo_check_log", "n"), "2");
}

// A check the window lets go of between two channels (it closes) keeps what it received, for
// the next save to commit.
TEST_F(CheckCycleTest, ACheckDroppedBetweenChannelsKeepsWhatItReceived) {
  testing_support::FakeServer server;
  environment_.openServer = server.Opener();
  environment_.serverUrl = [] { return std::string("http://fake.example/rpc"); };
  for (const std::string code : {"AAAA", "BBBB", "CCCC"}) {
    StoreChannel(code, {"t"});
    Subscribe(code, "t");
    server.offers[code] = {testing_support::FakeServer::Offer(code + "-1", code, "t")};
  }
  Doc().LoadChannels();
  std::unique_ptr<ServerOperation> check = Doc().CheckOperation(server::NewCancelToken());
  for (int sent = 0; sent < 3; ++sent) {  // the third reply is never handled
    ASSERT_TRUE(check->Advance());
    check->Send();
  }
  check.reset();
  ASSERT_TRUE(Doc().SaveState());
  EXPECT_EQ(Scalar("SELECT group_concat(msgid) AS ids FROM Message", "ids"), "AAAA-1,BBBB-1");
  EXPECT_EQ(Scalar("SELECT group_concat(mfgr) AS m FROM Subscription WHERE lastDownload > 0", "m"),
            "AAAA,BBBB");
}

// Step by step, as the window runs it: a cancelled request ends the cycle as a server error does,
// the channels answered before keep their messages, and the next check asks again.
TEST_F(CheckCycleTest, ACancelInTheThirdOfFiveChannelsKeepsTheFirstTwo) {
  testing_support::FakeServer server;
  environment_.openServer = server.Opener();
  environment_.serverUrl = [] { return std::string("http://fake.example/rpc"); };
  std::vector<std::string> codes = {"AAAA", "BBBB", "CCCC", "DDDD", "EEEE"};
  for (const std::string& code : codes) {
    StoreChannel(code, {"t"});
    Subscribe(code, "t");
    server.offers[code] = {testing_support::FakeServer::Offer(code + "-1", code, "t")};
  }
  Doc().LoadChannels();
  server::CancelToken cancel = server::NewCancelToken();
  std::unique_ptr<ServerOperation> check = Doc().CheckOperation(cancel);
  for (int answered = 0; answered < 2; ++answered) {
    ASSERT_TRUE(check->Advance());
    check->Send();
  }
  ASSERT_TRUE(check->Advance());  // the third channel's request is prepared...
  cancel->Cancel();               // ...and cancelled before its reply came
  check->Send();                  // what the exchange threw ends the check at its next step
  EXPECT_THROW(check->Advance(), server::CancelledError);
  check.reset();
  std::optional<store::CheckRecord> record = store::LastCheckRecord(db_);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->outcome, "cancelled");
  EXPECT_EQ(record->channels, 3);
  EXPECT_EQ(record->stored, 2);
  EXPECT_EQ(record->lastSuccess, 0);
  EXPECT_TRUE(Doc().Messages().messages.empty());  // the view's list is not reloaded
  EXPECT_EQ(Doc().Subscriptions().byKey.at("CCCC:t").firstCheck, now_);
  EXPECT_EQ(Doc().Subscriptions().byKey.at("CCCC:t").lastDownload, 0);
  EXPECT_EQ(Scalar("SELECT group_concat(mfgr) AS m FROM Subscription WHERE lastDownload > 0", "m"),
            "AAAA,BBBB");
  ASSERT_TRUE(Doc().SaveState());
  EXPECT_EQ(Scalar("SELECT group_concat(msgid) AS ids FROM Message", "ids"), "AAAA-1,BBBB-1");

  Doc().CheckForMessages();
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS n FROM Message", "n"), "5");
  EXPECT_EQ(Doc().DisplayList().size(), 5u);
  EXPECT_EQ(server.Requests().size(), 8u);  // 3 asked before, all 5 again
}

// A check loads of each channel only the stored messages its offers can change and those past
// their end time, and reloads the document's list from the store's kept copy. What it stores and
// what the document then holds must be exactly what merging every reply into the whole channel
// and reading the store again give: the same rows with the same row ids, the same list, the same
// messages filed under each topic. Checked twice, with the store changed in between by SQL of
// its own.
TEST_F(CheckCycleTest, StoresAndReloadsWhatMergingIntoTheWholeChannelDoes) {
  testing_support::FakeServer server;
  environment_.openServer = server.Opener();
  environment_.serverUrl = [] { return std::string("http://fake.example/rpc"); };
  for (const char* code : {"AAAA", "BBBB", "CCCC"}) StoreChannel(code, {"t", "u"});
  Subscribe("AAAA", "t");
  Subscribe("BBBB", "u");
  auto message = [](const std::string& id, const std::string& mfgr, const std::string& added,
                    std::map<std::string, std::string> extra = {}) {
    store::Message m = testing_support::FakeServer::Offer(id, mfgr, "t");
    m.params["added"] = added;
    m.params["endtime"] = "4102444800";
    for (auto& [name, value] : extra) m.params[name] = value;
    return m;
  };
  store::MessageList history;
  for (store::Message m :
       {message("read", "AAAA", "2011-03-07"), message("deleted", "AAAA", "2011-03-07"),
        message("expired", "AAAA", "2011-03-08", {{"endtime", "1"}}),
        message("b1", "BBBB", "2011-03-07", {{"topic", "u"}}), message("c1", "CCCC", "2011-03-07"),
        message("lower", "aaaa", "2011-03-06"), message("nowhere", "ZZZZ", "2011-03-06"),
        message("au", "AAAA", "2011-03-06", {{"topic", "u"}}),
        message("aT", "AAAA", "2011-03-06", {{"topic", "T"}}),
        message("ax", "AAAA", "2011-03-06", {{"topic", "x"}})}) {
    m.unread = m.id != "read";
    store::Merge(history, m, 0);
  }
  store::SetDeleted(history, "deleted", true);
  ASSERT_TRUE(store::SaveDirty(db_, history));
  for (const char* id : {"tie2", "tie1"}) {  // equal date and order number
    store::Message tie = message(id, "AAAA", "2011-03-07");
    tie.msgorder = 2;
    ASSERT_TRUE(store::SaveMessage(db_, tie));
  }
  ASSERT_TRUE(db_.CommitAndRelock());

  std::string referencePath = home_.Path() + "/reference.dat";
  std::filesystem::copy_file(db_.Path(), referencePath);
  store::Database reference(referencePath, false);
  std::map<std::string, std::vector<std::string>> filed;  // channel:topic -> ids, as filed before
  store::ChannelList catalogue = store::LoadAllChannels(reference);

  struct Round {
    std::map<std::string, std::vector<store::Message>> offers;
    const char* sql;  // run on both stores before the round
  } rounds[] = {
      {{{"AAAA", {message("read", "AAAA", "2012-01-01"), message("deleted", "AAAA", "2012-01-01"),
                  message("new", "AAAA", "2012-01-01"), message("b1", "AAAA", "2012-01-01"),
                  message("tie2", "AAAA", "2012-01-01"), message("late", "AAAA", "2012-01-01", {{"endtime", "1"}})}},
        {"BBBB", {message("b2", "BBBB", "2012-01-01", {{"topic", "u"}})}}},
       ""},
      {{{"AAAA", {message("new2", "AAAA", "2012-01-02"), message("c1", "AAAA", "2012-01-02")}},
        {"BBBB", {}}},
       "UPDATE Message SET read=1, added=added-86400 WHERE msgid IN ('new','tie1');"
       "DELETE FROM MessageParam WHERE msgid='b2' AND param='title'"},
  };
  Doc().LoadChannels();  // its topics' lists grow with every reload from now on
  int round = 0;
  for (const Round& r : rounds) {
    ++round;
    db_.Query(r.sql);
    reference.Query(r.sql);
    server.offers = r.offers;
    Doc().CheckForMessages();

    // The same check as merging into each whole channel did it.
    for (const store::Channel& channel : catalogue) {
      if (!store::HasSubscriptions(Doc().Subscriptions(), channel.code)) continue;
      store::MessageList working = testing_support::ReferenceLoad(reference, channel.code, true);
      store::MessageList reply;
      for (const store::Message& offer : r.offers.at(channel.code)) store::Merge(reply, offer, 0);
      for (const store::Message& offer : reply.messages) store::Merge(working, offer, now_);
      if (!reply.messages.empty()) {
        ASSERT_TRUE(store::SaveDirty(reference, working));
      }
    }
    store::MessageList reloaded = testing_support::ReferenceLoad(reference, "", true);
    for (const store::Message& m : reloaded.messages) {
      auto channel = store::FindChannel(catalogue, m.Param("mfgr"));
      if (channel == catalogue.end()) continue;
      auto topic = store::FindTopic(channel->topics, m.Param("topic"));
      if (topic != channel->topics.end()) filed[channel->code + ":" + store::TopicCode(*topic)].push_back(m.id);
    }

    EXPECT_EQ(testing_support::Tables(db_), testing_support::Tables(reference)) << "round " << round;
    EXPECT_EQ(testing_support::Dump(Doc().Messages()), testing_support::Dump(reloaded)) << "round " << round;
    for (const store::Channel& channel : Doc().Channels())
      for (const store::Topic& topic : channel.topics)
        EXPECT_EQ(topic.messageIds, filed[channel.code + ":" + store::TopicCode(topic)])
            << "round " << round << " " << channel.code << ":" << store::TopicCode(topic);
  }
}

}  // namespace
}  // namespace engine
