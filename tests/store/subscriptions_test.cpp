/*
 * Tests the subscription bookkeeping in two layers. The first is the in-memory Subscriptions,
 * keyed by "mfgr:topic" with a count of topics per channel in perChannel. The second is saving it
 * to and loading it from the Subscription table of the StoreTest database. The plain tests call
 * Add, Unsubscribe and the set-if-unset times on a bare Subscriptions. The store tests save, then
 * reopen or reload, and read rows, WriteCount and total_changes() to check that large times
 * survive, that QORV's "vumo" topic is absent after loading, that an unchanged save writes
 * nothing, and that a first check time outlives unsubscribing.
 */
#include "store/subscriptions.h"

#include <gtest/gtest.h>

#include "store/catalogue.h"
#include "store_fixture.h"

namespace store {
namespace {

// Only channel, topic and last check are set; every other field keeps its default, which later
// checks such as frequency 0 rely on.
TopicSubscription Sub(const std::string& mfgr, const std::string& topic, int64_t last = 0) {
  TopicSubscription sub;
  sub.mfgr = mfgr;
  sub.topic = topic;
  sub.lastCheck = last;
  return sub;
}

// The Topic form that IsSubscribed and Unsubscribe take: the channel code, with the topic code
// under the "topic" parameter.
Topic TopicOf(const std::string& mfgr, const std::string& code) {
  Topic topic(mfgr);
  topic.params["topic"] = code;
  return topic;
}

TEST(Subscriptions, CountsTopicsPerChannel) {
  Subscriptions subs;
  Add(subs, Sub("VESK", "support"));
  // A second Add of the same channel and topic keeps one entry and leaves the channel's topic
  // count at 1.
  Add(subs, Sub("VESK", "support"));
  EXPECT_EQ(subs.byKey.size(), 1u);
  EXPECT_EQ(SubscribedTopicCount(subs, "VESK"), 1);
  Add(subs, Sub("VESK", "news"));
  EXPECT_EQ(SubscribedTopicCount(subs, "VESK"), 2);
  EXPECT_TRUE(IsSubscribed(subs, TopicOf("VESK", "news")));
  // An empty channel code matches no subscription.
  EXPECT_FALSE(HasSubscriptions(subs, ""));

  Unsubscribe(subs, TopicOf("VESK", "other"));  // not subscribed: nothing changes
  EXPECT_EQ(SubscribedTopicCount(subs, "VESK"), 2);
  Unsubscribe(subs, TopicOf("VESK", "news"));
  // Removing a channel's last topic erases its perChannel entry rather than leaving a zero count.
  Unsubscribe(subs, TopicOf("VESK", "support"));
  EXPECT_TRUE(subs.byKey.empty());
  EXPECT_FALSE(subs.perChannel.contains("VESK"));
  EXPECT_FALSE(HasSubscriptions(subs, "VESK"));
}

TEST(Subscriptions, UnsubscribeChannelMatchesTheCodeIgnoringCase) {
  Subscriptions subs;
  Add(subs, Sub("QORV", "a"));
  Add(subs, Sub("QORV", "b"));
  Add(subs, Sub("QORVX", "c"));
  // "qorv" matches QORV whatever the case, but QORVX only begins with that code, so it stays,
  // count and all.
  UnsubscribeChannel(subs, "qorv");
  EXPECT_EQ(subs.byKey.size(), 1u);
  EXPECT_TRUE(subs.byKey.contains("QORVX:c"));
  EXPECT_FALSE(HasSubscriptions(subs, "QORV"));
  EXPECT_EQ(subs.perChannel, (std::map<std::string, int>{{"QORVX", 1}}));
}

TEST(Subscriptions, TimesAreSetOnlyWhenUnset) {
  Subscriptions subs;
  Add(subs, Sub("VESK", "news", 500));
  // Each setter writes only a field that is still unset: lastCheck already holds 500, so 900 is
  // dropped, while firstCheck and lastDownload take their new values.
  SetLastCheckIfUnset(subs, Sub("VESK", "news"), 900);
  SetFirstCheckIfUnset(subs, Sub("VESK", "news"), 100);
  SetLastDownloadIfUnset(subs, Sub("VESK", "news"), 4102444800);  // 2100: beyond 32 bits
  SetLastCheckIfUnset(subs, Sub("VESK", "none"), 900);           // no entry: nothing
  EXPECT_EQ(subs.byKey["VESK:news"].lastCheck, 500);
  EXPECT_EQ(FirstCheck(subs, Sub("VESK", "news")), 100);
  EXPECT_EQ(LastDownload(subs, Sub("VESK", "news")), 4102444800);
  // A subscription with no entry reads back as -1.
  EXPECT_EQ(FirstCheck(subs, Sub("VESK", "none")), -1);
  EXPECT_EQ(LastDownload(subs, Sub("VESK", "none")), -1);
}

class SubscriptionStoreTest : public StoreTest {};

TEST_F(SubscriptionStoreTest, RoundTripsKeepingLargeTimesAndSkippingTheProductTopic) {
  Subscriptions subs;
  // 4102444800, 3000000000 and 2200000000 all exceed 2147483647, so the round trip shows the times
  // are not cut to 32 bits.
  TopicSubscription news = Sub("VESK", "news", 4102444800);
  news.lastDownload = 3000000000;
  news.firstCheck = 2200000000;
  news.frequency = 2;
  Add(subs, news);
  Add(subs, Sub("QORV", "vumo", 7));
  Add(subs, Sub("QORV", "tips", 8));
  Add(subs, Sub("VESK", "vumo", 9));  // only the product topic of QORV is skipped
  EXPECT_TRUE(SaveSubscriptions(db(), subs));
  db().Query("UPDATE Subscription SET frequency=7 WHERE topic='tips'");
  // Reopen commits, closes and opens the file again, so the load below reads what was written to
  // the file.
  Reopen();

  Subscriptions loaded;
  LoadSubscriptions(db(), loaded);
  EXPECT_FALSE(loaded.byKey.contains("QORV:vumo"));
  ASSERT_TRUE(loaded.byKey.contains("QORV:tips"));
  EXPECT_EQ(loaded.byKey["QORV:tips"].frequency, 0);
  const TopicSubscription& got = loaded.byKey["VESK:news"];
  EXPECT_EQ(got.lastCheck, 4102444800);
  EXPECT_EQ(got.lastDownload, 3000000000);
  EXPECT_EQ(got.firstCheck, 2200000000);
  EXPECT_EQ(got.frequency, 2);
  // With the vumo entry absent, QORV counts only tips.
  EXPECT_EQ(SubscribedTopicCount(loaded, "QORV"), 1);
  EXPECT_TRUE(loaded.byKey.contains("VESK:vumo"));
}

// Saving what the table already holds writes nothing, so a save with nothing changed costs no
// journal and no flush to disk; any difference, a stray row too, has the table written whole.
TEST_F(SubscriptionStoreTest, SavingWhatIsStoredWritesNothing) {
  Subscriptions subs;
  Add(subs, Sub("VESK", "news", 500));
  Add(subs, Sub("QORV", "tips", 7));
  ASSERT_TRUE(SaveSubscriptions(db(), subs));
  // The table's write count after a first save; an identical second save must leave it unchanged.
  uint64_t writes = db().WriteCount("Subscription");
  ASSERT_TRUE(SaveSubscriptions(db(), subs));
  EXPECT_EQ(db().WriteCount("Subscription"), writes);

  // total_changes() counts the rows changed on this connection, so its difference across one save
  // is the number of rows that save touched.
  auto changes = [&] { return std::stoi(db().Query("SELECT total_changes() AS n").at(0).at("n")); };
  int before = changes();
  subs.byKey["VESK:news"].lastCheck = 600;
  subs.byKey["QORV:tips"].frequency = 2;
  ASSERT_TRUE(SaveSubscriptions(db(), subs));
  EXPECT_EQ(changes() - before, 2);  // the two rows updated in place, not the table rewritten
  std::string rows;
  // The rows come back in rowid order, QORV:tips before VESK:news, which is key order rather than
  // the order of Add.
  for (const Row& row : db().Query("SELECT * FROM Subscription ORDER BY rowid"))
    rows += row.at("mfgr") + ":" + row.at("topic") + " " + row.at("lastCheck") + " " +
            row.at("frequency") + ";";
  EXPECT_EQ(rows, "QORV:tips 7 2;VESK:news 600 0;");
  // A row that no subscription matches; the next save must drop it, so only the two subscriptions
  // load back.
  db().Query("INSERT INTO Subscription VALUES ('XTRA','stray',1,1,0)");
  ASSERT_TRUE(SaveSubscriptions(db(), subs));
  Subscriptions loaded;
  LoadSubscriptions(db(), loaded);
  EXPECT_EQ(loaded.byKey.size(), 2u);
  EXPECT_EQ(loaded.byKey["VESK:news"].lastCheck, 600);
}

TEST_F(SubscriptionStoreTest, FirstCheckOutlivesUnsubscribingAndIsNeverOverwritten) {
  Subscriptions subs;
  TopicSubscription news = Sub("VESK", "news");
  news.firstCheck = 1000;
  Add(subs, news);
  EXPECT_TRUE(SaveSubscriptions(db(), subs));
  // The table keeps the first check it already holds, 1000, rather than this later 2000.
  subs.byKey["VESK:news"].firstCheck = 2000;
  EXPECT_TRUE(SaveSubscriptions(db(), subs));
  Unsubscribe(subs, TopicOf("VESK", "news"));
  EXPECT_TRUE(SaveSubscriptions(db(), subs));
  // The table is empty here, yet NewTopicSubscription still finds 1000 below, so the first check
  // is not read from the Subscription rows.
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS n FROM Subscription", "n"), "0");

  TopicSubscription again = NewTopicSubscription(db(), "news", "VESK");
  EXPECT_EQ(again.firstCheck, 1000);
  EXPECT_EQ(again.lastCheck, 0);
  // A topic never subscribed starts with firstCheck 0, not the -1 that FirstCheck gives for a
  // missing entry in memory.
  EXPECT_EQ(NewTopicSubscription(db(), "other", "VESK").firstCheck, 0);
}

TEST_F(SubscriptionStoreTest, QuotesAndNonAsciiCodesRoundTrip) {
  Subscriptions subs;
  // An apostrophe and the non-ASCII é in both codes must come back byte for byte in the key.
  Add(subs, Sub("O'B", "thé's"));
  EXPECT_TRUE(SaveSubscriptions(db(), subs));
  Subscriptions loaded;
  LoadSubscriptions(db(), loaded);
  EXPECT_TRUE(loaded.byKey.contains("O'B:thé's"));
}

}  // namespace
}  // namespace store
