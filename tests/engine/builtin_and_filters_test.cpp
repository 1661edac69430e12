/*
 * Tests the document's built-in content and filter evaluation: seeding the built-in channel and
 * welcome message, auto-subscribing to a source channel's visible topics, evaluating filter
 * expressions over registration records, and trimming the catalogue to channels with a visible
 * topic. Each test drives Doc() against the store and settings the EngineTest fixture provides,
 * and moves now_ forward to see which date the code writes.
 */
#include <gtest/gtest.h>

#include "engine/filter_context.h"
#include "engine_fixture.h"
#include "platform/date_time.h"

namespace engine {
namespace {

class BuiltInTest : public EngineTest {};

TEST_F(BuiltInTest, SeedingWritesTheProductChannelAndAnUnreadWelcomeUntilItIsRead) {
  Doc().SeedBuiltInContent();
  Doc().LoadChannels();
  ASSERT_EQ(Doc().Channels().size(), 1u);
  EXPECT_EQ(store::Param(Doc().Channels()[0].params, "channel_title"), "Quorvane Technologies, Inc.");
  EXPECT_EQ(store::Param(Doc().Channels()[0].topics[0].params, "topic_title"), "VUMO Client Messages");
  store::Message welcome = store::LoadMessage(db_, store::WelcomeMessageId);
  EXPECT_TRUE(welcome.unread);
  EXPECT_EQ(welcome.Param("title"), "Welcome to the VUMO Client");
  EXPECT_EQ(welcome.Param("url"), "file://" + environment_.programDirectory + "/messages/" +
                                      store::WelcomeMessageId + "/EN/welcome.htm");
  EXPECT_EQ(welcome.msgorder, -1);
  EXPECT_EQ(welcome.Param("added"), platform::LocalDateText(now_));

  now_ += 3 * 86400;  // seeding again while unread writes it again with the new date
  Doc().SeedBuiltInContent();
  EXPECT_EQ(store::LoadMessage(db_, store::WelcomeMessageId).Param("added"), platform::LocalDateText(now_));

  // The welcome is marked read directly in the store, so the next seeding must keep the date from
  // readOn rather than writing now_.
  db_.Query(std::string("UPDATE Message SET read=1 WHERE msgid='") + store::WelcomeMessageId + "'");
  int64_t readOn = now_;
  now_ += 3 * 86400;
  Doc().SeedBuiltInContent();
  EXPECT_EQ(store::LoadMessage(db_, store::WelcomeMessageId).Param("added"), platform::LocalDateText(readOn));

  // With opt-in off and the welcome unread again, the rebuilt display list still holds the welcome
  // and nothing else.
  settings_.Set("UserOptIn", "0");
  db_.Query(std::string("UPDATE Message SET read=0 WHERE msgid='") + store::WelcomeMessageId + "'");
  Doc().ReloadMessages();
  Doc().RebuildDisplayList();
  EXPECT_EQ(Doc().DisplayList(), std::vector<std::string>{store::WelcomeMessageId});
}

TEST_F(BuiltInTest, AutoSubscribeTakesTheSourceChannelsVisibleTopics) {
  StoreChannel("VESK", {"support", "offers"});
  StoreChannel("ACME", {"news"}, "(eq 1 0)");  // hidden by its channel filter
  // This gives the offers topic a filter that is always false, so only support stays visible and
  // VESK counts one subscribed topic.
  db_.Query("INSERT INTO TopicParam (topicid,param,value) SELECT topicid,'topic_filter','(eq 1 0)' "
            "FROM Topic WHERE topic='offers'");
  Doc().LoadChannels();

  settings_.Set("OriginalManufacturer", "VESK");
  Doc().AutoSubscribe();
  EXPECT_EQ(Doc().Subscriptions().perChannel, (std::map<std::string, int>{{"VESK", 1}}));
  EXPECT_TRUE(Doc().Subscriptions().byKey.contains("VESK:support"));

  // Stamping lastCheck with 5 shows whether a later subscribe replaced the entry (stamp back to 0)
  // or left it alone.
  store::Subscriptions stamped = Doc().Subscriptions();
  stamped.byKey["VESK:support"].lastCheck = 5;
  Doc().ReplaceSubscriptions(stamped);
  Doc().SubscribeChannel("vesk");  // again: replaced, stamps back to 0, counted once
  EXPECT_EQ(Doc().Subscriptions().byKey.size(), 2u);  // "vesk" differs from "VESK" as a key
  EXPECT_EQ(Doc().Subscriptions().byKey.at("VESK:support").lastCheck, 5);
  Doc().SubscribeChannel("VESK");
  // Subscribing under the exact code resets the stamp, and the topic is still counted once.
  EXPECT_EQ(Doc().Subscriptions().byKey.at("VESK:support").lastCheck, 0);
  EXPECT_EQ(store::SubscribedTopicCount(Doc().Subscriptions(), "VESK"), 1);

  // The next process (a new session) looks the source up again.
  environment_.hostInfo = server::HostInfo();
  // Clearing the host info and dropping the document acts as a new session, and the ACME channel
  // filter hides the channel, so nothing is subscribed.
  doc_.reset();
  Doc().LoadChannels();
  settings_.Set("OriginalManufacturer", "ACME");
  Doc().AutoSubscribe();
  EXPECT_TRUE(Doc().Subscriptions().byKey.empty());
}

// A built-in counting its calls, to see which records a filter was tried on.
std::string Probe(const filter::Arguments&, void* context) {
  // context points at the test's counter, and the "0" result makes the probe false, so an or goes
  // on to its next term.
  ++*static_cast<int*>(context);
  return "0";
}

TEST_F(BuiltInTest, FiltersPassWhenTrueForOneRecordAndReadHeaderAndFields) {
  FilterContext context(settings_, server::HostInfo("ENU", "US"), environment_.machineRoot);
  store::RecordList records(3);
  records[0].fields = {{"Model", "A"}};
  records[1].fields = {{"Model", "B"}, {"model", "b"}};
  records[2].fields = {{"Model", "C"}};
  int calls = 0;
  context.Parser().RegisterFunction("probe", Probe, &calls);
  // Record 0: the probe is false and Model is A, so it fails. Record 1: the probe is false and
  // Model is B, so it passes and evaluation stops after 2 probe calls.
  EXPECT_TRUE(PassesForRecords(records, context, "(or (probe) (eq (field Model) B))"));
  EXPECT_EQ(calls, 2);  // the third record is not tried
  // Field names match by case: only record 1 has a lowercase model field, and its value is b.
  EXPECT_TRUE(PassesForRecords(records, context, "(eq (field model) b)"));
  // With no records, a field reads as the empty string.
  EXPECT_TRUE(PassesForRecords({}, context, "(eq (field Model) \"\")"));
  EXPECT_TRUE(PassesForRecords({}, context, "(eq (header LANG) ENU)"));  // the context's host
  EXPECT_TRUE(PassesForRecords({}, context, "(eq (header vers) 0120)"));
  EXPECT_TRUE(PassesForRecords({}, context, "(eq (header usid) u-1)"));  // the document's own store
  // A header call with no argument or with two arguments, and an unclosed expression, each make
  // the filter yield false.
  EXPECT_FALSE(PassesForRecords(records, context, "(header)"));
  EXPECT_FALSE(PassesForRecords(records, context, "(header a b)"));
  EXPECT_FALSE(PassesForRecords(records, context, "(and 1"));
}

TEST_F(BuiltInTest, TheCatalogueKeepsChannelsWithAVisibleTopic) {
  // AAAA's channel filter needs a record whose MODL is Aero. BBBB has every topic hidden, and CCCC
  // loses c2.
  StoreChannel("AAAA", {"a"}, "(eq (field MODL) Aero)");
  StoreChannel("BBBB", {"b1", "b2"});
  db_.Query("INSERT INTO TopicParam (topicid,param,value) SELECT topicid,'topic_filter','(eq 1 0)' "
            "FROM Topic WHERE mfgr='BBBB'");
  StoreChannel("CCCC", {"c1", "c2"});
  db_.Query("INSERT INTO TopicParam (topicid,param,value) SELECT topicid,'topic_filter','(eq 1 0)' "
            "FROM Topic WHERE topic='c2'");
  Doc().LoadChannels();
  auto codes = [&] {
    std::vector<std::string> out;
    for (const store::Channel& c : Doc().FilterCatalogue()) out.push_back(c.code + ":" + std::to_string(c.topics.size()));
    return out;
  };
  EXPECT_EQ(codes(), (std::vector<std::string>{"CCCC:1"}));
  store::RegRecord aero;
  aero.fields = {{"MODL", "Aero"}};
  // The Aero record makes AAAA's filter pass, so it now appears with its one topic.
  Doc().AddRegistrationRecords("AAAA", {aero});
  EXPECT_EQ(codes(), (std::vector<std::string>{"AAAA:1", "CCCC:1"}));
  // FilterCatalogue returns a trimmed copy: the document still lists all three channels, and the
  // third keeps both topics.
  EXPECT_EQ(Doc().Channels().size(), 3u);  // the document's catalogue is unchanged
  EXPECT_EQ(Doc().Channels()[2].topics.size(), 2u);
}

}  // namespace
}  // namespace engine
