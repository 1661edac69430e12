/*
 * Checks how the message store saves, loads, orders, expires, filters by opt-in and purges
 * messages, using the database from StoreTest: db() to write, Scalar() to read raw table values
 * and Reopen() to load again from stored rows. Offer builds the messages, Merge gathers them into
 * a MessageList, and SaveMessage or SaveDirty writes them. The fixture pins the time zone, so
 * added dates, stored as seconds at local midnight, have fixed values. The expiry and
 * field-mapping tests need no database.
 */
#include "store/message_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>

#include "store/subscriptions.h"
#include "store_fixture.h"
#include "support/temp_home.h"

namespace store {
namespace {

// Builds a fresh offer, dirty and unread, with the three values kept in the Message row preset;
// any given params are laid over them, so a test can replace mfgr, topic or added.
Message Offer(const std::string& id, std::map<std::string, std::string> params = {}) {
  Message m;
  m.id = id;
  m.dirty = m.unread = true;
  m.params = {{"mfgr", "VESK"}, {"topic", "news"}, {"added", "2011-03-07"}};
  for (auto& [k, v] : params) m.params[k] = v;
  return m;
}

// Holds only the UserOptIn entry, which LoadMessages consults when it loads every manufacturer's
// messages.
Settings OptedIn(bool in) {
  Settings settings;
  settings.Set("UserOptIn", in ? "1" : "0");
  return settings;
}

class MessageStoreTest : public StoreTest {
 protected:
  // Eastern time with its daylight rule: 2011-03-07 falls before that year's switch on March 13,
  // so local midnight is 05:00 UTC, 1299474000 seconds.
  testing_support::ScopedTimeZone zone_{"EST5EDT,M3.2.0,M11.1.0"};
  // Merges everything into one fresh list at time 100 and saves the dirty ones, so the messages
  // get order numbers in the given sequence before a test loads them.
  void Store(std::vector<Message> messages) {
    MessageList list;
    for (Message& m : messages) Merge(list, m, 100);
    SaveDirty(db(), list);
  }
};

// An apostrophe, a non-ASCII dash and a URL with quotes and ampersands must come back unchanged
// from the parameter rows.
TEST_F(MessageStoreTest, SavesAndLoadsWithLocalMidnightAndParameters) {
  Message m = Offer("m1", {{"title", "It's — new"}, {"url", "https://x.example/?a=1&b='2'"}});
  EXPECT_TRUE(SaveMessage(db(), m));
  EXPECT_FALSE(m.dirty);
  EXPECT_EQ(Scalar("SELECT added FROM Message", "added"), "1299474000");  // midnight EST
  // mfgr, topic and added are columns of the Message row, so none of them is written again as a
  // parameter row.
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS n FROM MessageParam WHERE param IN ('mfgr','topic','added')",
                   "n"),
            "0");
  Reopen();
  Message loaded = LoadMessage(db(), "m1");
  EXPECT_EQ(loaded.params, m.params);
  EXPECT_TRUE(loaded.unread);
  EXPECT_FALSE(loaded.dirty);
}

// A date not in year-month-day form cannot become seconds: it is stored as -1 and loads as
// 0000-00-00, not as a real date.
TEST_F(MessageStoreTest, AnUnreadableAddedDateStoresMinusOneAndLoadsAsZeros) {
  Message m = Offer("m1", {{"added", "07/03/2011"}});
  EXPECT_TRUE(SaveMessage(db(), m));
  EXPECT_EQ(Scalar("SELECT added FROM Message", "added"), "-1");
  EXPECT_EQ(LoadMessage(db(), "m1").Param("added"), "0000-00-00");
}

// Numbers count up from 1 in save order, and a message that already has one keeps it when saved
// again; AssignMessageOrder on a message outside the list takes the next number after the largest
// stored, here 4.
TEST_F(MessageStoreTest, OrderNumbersAreGivenAtTheFirstSaveAndNeverChange) {
  MessageList list;
  Merge(list, Offer("a"), 100);
  Merge(list, Offer("b"), 100);
  SaveDirty(db(), list);
  EXPECT_EQ(list.messages[0].msgorder, 1);
  EXPECT_EQ(list.messages[1].msgorder, 2);
  SetRead(list, "a", true);
  MarkDirty(list, "a");
  Merge(list, Offer("c"), 100);
  SaveDirty(db(), list);
  EXPECT_EQ(list.messages[0].msgorder, 1);
  EXPECT_EQ(list.messages[2].msgorder, 3);

  Message lone = Offer("d");
  AssignMessageOrder(db(), lone);
  EXPECT_EQ(lone.msgorder, 4);
}

// new1 gets 1 because nothing is stored yet, old keeps its 50, and new2 follows old, taking 51
// rather than 2.
TEST_F(MessageStoreTest, SaveDirtyFollowsTheLargestStoredOrder) {
  MessageList list;
  Message old = Offer("old");
  old.msgorder = 50;  // known from an earlier store
  Merge(list, Offer("new1"), 100);
  Merge(list, old, 100);
  Merge(list, Offer("new2"), 100);
  SaveDirty(db(), list);
  EXPECT_EQ(list.messages[0].msgorder, 1);
  EXPECT_EQ(list.messages[2].msgorder, 51);
}

// An offer fetched again for the same id takes the new parameters but keeps the stored read and
// deleted flags and its order number; Merge returns the existing position.
TEST_F(MessageStoreTest, ARefetchedOfferStaysReadOrDeletedAndKeepsItsPlace) {
  Store({Offer("read"), Offer("gone", {{"url", "u"}})});
  MessageList list;
  LoadMessages(db(), list, "VESK");
  SetRead(list, "read", true);
  MarkDirty(list, "read");
  SetDeleted(list, "gone", true);
  SaveDirty(db(), list);
  // Deleting a message drops all of its parameter rows.
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS n FROM MessageParam WHERE msgid='gone'", "n"), "0");

  LoadMessages(db(), list, "VESK");  // the flags come back from the store
  ASSERT_EQ(list.messages.size(), 2u);
  EXPECT_FALSE(list.messages[0].unread);
  EXPECT_TRUE(list.messages[1].deleted);
  EXPECT_FALSE(list.messages[0].dirty);
  // SetRead does not mark the message dirty, which is why MarkDirty follows SetRead wherever the
  // flag must be saved.
  SetRead(list, "read", false);
  EXPECT_TRUE(list.messages[0].unread);
  EXPECT_FALSE(list.messages[0].dirty);  // marking read or unread leaves dirty alone
  SetRead(list, "read", true);

  size_t position = Merge(list, Offer("read", {{"title", "refreshed"}}), 100);
  Merge(list, Offer("gone", {{"url", "again"}}), 100);
  EXPECT_EQ(position, 0u);
  EXPECT_FALSE(list.messages[0].unread);
  EXPECT_EQ(list.messages[0].Param("title"), "refreshed");
  EXPECT_EQ(list.messages[0].msgorder, 1);
  EXPECT_TRUE(list.messages[1].deleted);
  SaveDirty(db(), list);
  // Merging a new url into a deleted message still writes no parameter rows for it.
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS n FROM MessageParam WHERE msgid='gone'", "n"), "0");
  EXPECT_EQ(Scalar("SELECT read FROM Message WHERE msgid='read'", "read"), "1");
}

// A save writes the parameters the message has and removes none, so a note stored earlier still
// loads after a save without it.
TEST_F(MessageStoreTest, ParameterRowsTheMessageNoLongerHasStay) {
  Store({Offer("m", {{"note", "old"}})});
  Message m = Offer("m");
  EXPECT_TRUE(SaveMessage(db(), m));
  EXPECT_EQ(LoadMessage(db(), "m").Param("note"), "old");
}

// endtime is compared with now = 1000, and only a whole positive number below now expires: 1000
// itself, zero, negatives, empty or non-numeric text and far-future times all keep the message.
// Expiring sets deleted and dirty together.
TEST(MessageExpiry, OnlyAPositivePastEndTimeExpires) {
  struct Case {
    const char* endtime;
    bool expires;
  } cases[] = {{"1", true},  {"999", true},    {"1000", false}, {"0", false},
               {"", false},  {"soon", false},  {"-5", false},   {"4102444800", false}};
  for (const Case& c : cases) {
    Message m = Offer("m", {{"endtime", c.endtime}});
    m.dirty = false;
    EXPECT_EQ(ApplyExpiry(m, 1000), c.expires) << c.endtime;
    EXPECT_EQ(m.deleted, c.expires) << c.endtime;
    EXPECT_EQ(m.dirty, c.expires) << c.endtime;
  }
  MessageList list;
  // Merge applies expiry with its time argument, so an endtime of 1 checked against 1000 arrives
  // already deleted.
  Merge(list, Offer("old", {{"endtime", "1"}}), 1000);
  EXPECT_TRUE(list.messages[0].deleted);  // merging applies expiry

  MessageList running;
  Merge(running, Offer("keeps"), 100);
  EXPECT_FALSE(ExpireAll(running, 1000));
  Merge(running, Offer("ends", {{"endtime", "500"}}), 100);
  EXPECT_FALSE(running.messages[1].deleted);
  EXPECT_TRUE(ExpireAll(running, 1000));
  EXPECT_TRUE(running.messages[1].deleted);
  EXPECT_FALSE(running.messages[0].deleted);
  // Expired once, it is neither reported nor marked for saving again.
  running.messages[1].dirty = false;
  EXPECT_FALSE(ExpireAll(running, 2000));
  EXPECT_FALSE(running.messages[1].dirty);
}

TEST(MessageExpiry, ATimePast2038IsNotReadAsAnEarlierOne) {
  // 2^32 + 10 would become 10 if cut to 32 bits and expire at once.
  Message m = Offer("m", {{"endtime", "4294967306"}});
  EXPECT_FALSE(ApplyExpiry(m, 2000000000));
}

// Loading all manufacturers (empty mfgr) without opt-in gives only the welcome message; with
// opt-in it gives every message not deleted; naming one manufacturer gives all of its messages,
// deleted or not, whatever the setting.
TEST_F(MessageStoreTest, LoadingAllShowsOnlyTheWelcomeMessageBeforeOptIn) {
  Message welcome = Offer(WelcomeMessageId);
  Message deletedOne = Offer("x");
  deletedOne.deleted = true;
  Store({welcome, Offer("other"), deletedOne});
  MessageList list;
  LoadMessages(db(), list, "", OptedIn(false));
  ASSERT_EQ(list.messages.size(), 1u);
  EXPECT_EQ(list.messages[0].id, WelcomeMessageId);
  LoadMessages(db(), list, "", OptedIn(true));
  EXPECT_EQ(list.messages.size(), 2u);  // deleted ones are left out
  LoadMessages(db(), list, "VESK", OptedIn(false));
  EXPECT_EQ(list.messages.size(), 3u);  // one channel: deleted ones included

  // Once the welcome message is deleted, nothing shows before opt-in.
  SetDeleted(list, WelcomeMessageId, true);
  SaveDirty(db(), list);
  LoadMessages(db(), list, "", OptedIn(false));
  EXPECT_TRUE(list.messages.empty());
}

// Every Offer date is 2011-03-07 unless replaced, so late sorts last by added while early1 and
// early2 keep their save order. Find returns a reference into the list, or an empty message for an
// unknown id.
TEST_F(MessageStoreTest, MessagesLoadOrderedByDateThenOrder) {
  Store({Offer("late", {{"added", "2012-01-01"}}), Offer("early1"), Offer("early2")});
  MessageList list;
  LoadMessages(db(), list, "VESK");
  ASSERT_EQ(list.messages.size(), 3u);
  EXPECT_EQ(list.messages[0].id, "early1");
  EXPECT_EQ(list.messages[1].id, "early2");
  EXPECT_EQ(list.messages[2].id, "late");
  EXPECT_EQ(&Find(list, "early2"), &list.messages[1]);
  EXPECT_TRUE(Find(list, "nope").IsEmpty());
}

// Purging one manufacturer removes its Message and parameter rows and zeroes lastCheck and
// lastDownload for its subscriptions only, leaving the other at 77; purging with an empty name
// clears everything.
TEST_F(MessageStoreTest, PurgeEmptiesTheTablesResetsCheckTimesAndCommits) {
  Store({Offer("a", {{"url", "ua"}}), Offer("b", {{"mfgr", "QORV"}, {"url", "ub"}})});
  Subscriptions subs;
  TopicSubscription sub;
  sub.mfgr = "VESK";
  sub.topic = "news";
  sub.lastCheck = sub.lastDownload = 77;
  Add(subs, sub);
  sub.mfgr = "QORV";
  Add(subs, sub);
  EXPECT_TRUE(SaveSubscriptions(db(), subs));

  PurgeMessages(db(), "QORV");
  EXPECT_EQ(Scalar("SELECT group_concat(msgid) AS ids FROM Message", "ids"), "a");
  EXPECT_EQ(Scalar("SELECT group_concat(msgid) AS ids FROM MessageParam", "ids"), "a");
  EXPECT_EQ(Scalar("SELECT lastCheck FROM Subscription WHERE mfgr='VESK'", "lastCheck"), "77");
  EXPECT_EQ(Scalar("SELECT lastCheck+lastDownload AS t FROM Subscription WHERE mfgr='QORV'", "t"),
            "0");

  PurgeMessages(db(), "");
  Reopen(false);  // the purge committed by itself
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS n FROM Message", "n"), "0");
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS n FROM MessageParam", "n"), "0");
  EXPECT_EQ(Scalar("SELECT MAX(lastCheck)+MAX(lastDownload) AS t FROM Subscription", "t"), "0");
}

// Registration file keys map onto a message: ID to the id, Name to channel, Offer to title and URL
// to url; no topic is set. The result is new and unread, and its order number is -1 because none
// has been given yet.
TEST(MessageFromFields, MapsRegistrationFileKeys) {
  Message m = MessageFromFields({{"ID", "r1"}, {"Name", "QORV"}, {"Offer", "Hello"}, {"URL", "u"}});
  EXPECT_EQ(m.id, "r1");
  EXPECT_EQ(m.Param("channel"), "QORV");
  EXPECT_EQ(m.Param("topic"), "");
  EXPECT_EQ(m.Param("title"), "Hello");
  EXPECT_EQ(m.Param("url"), "u");
  EXPECT_TRUE(m.dirty && m.unread && !m.deleted);
  EXPECT_EQ(m.msgorder, -1);
  EXPECT_TRUE(HasUrl(m));
  EXPECT_FALSE(HasUrl(EmptyMessage()));
}

// A default message has no id, so SaveMessage reports success without writing anything, not even
// creating the tables.
TEST_F(MessageStoreTest, TheEmptyMessageIsNeverSaved) {
  Message empty;
  EXPECT_TRUE(SaveMessage(db(), empty));
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS n FROM sqlite_master", "n"), "0");  // not even a table
}

}  // namespace
}  // namespace store
