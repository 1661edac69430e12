// The kept copy of the message tables must load exactly what reading the tables message by
// message loads, whatever changed them since the copy was made. Each test compares LoadMessages
// with that reading (the reference below) over a store with the awkward cases: equal dates and
// order numbers, parameter rows shared by ids that read as one number, parameter rows without a
// message, parameter rows named like the row's own columns, a deleted message that kept
// parameters, an expired one, channel codes differing in case.
#include "store/message_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/date_time.h"
#include "platform/text.h"
#include "platform/text_format.h"
#include "store/message_store.h"
#include "message_reference.h"
#include "store_fixture.h"

namespace store {
namespace {

using platform::Format;
using testing_support::Dump;
using testing_support::ReferenceLoad;
using testing_support::Tables;

Message Stored(const std::string& id, const std::string& mfgr, const std::string& added,
               std::map<std::string, std::string> params = {}) {
  Message m;
  m.id = id;
  m.dirty = m.unread = true;
  m.params = {{"mfgr", mfgr}, {"topic", "news"}, {"added", added}, {"title", "Title " + id},
              {"url", "http://x/" + id}, {"endtime", "4102444800"}};
  for (auto& [name, value] : params) m.params[name] = value;
  return m;
}

class MessageCopyTest : public StoreTest {
 protected:
  testing_support::ScopedTimeZone zone_{"EST5EDT,M3.2.0,M11.1.0"};

  MessageCopyTest() {
    EXPECT_TRUE(EnsureMessageTables(db()));
    MessageList list;
    for (Message m : {Stored(WelcomeMessageId, "QORV", "2011-01-01"),
                      Stored("early", "VESK", "2011-03-07"), Stored("it's", "VESK", "2011-03-07"),
                      Stored("later", "VESK", "2011-04-01", {{"endtime", "1"}}),  // expired
                      Stored("gone", "VESK", "2011-03-07"), Stored("q1", "QORV", "2011-03-07"),
                      Stored("lower", "vesk", "2011-03-07"), Stored("0123", "VESK", "2011-05-05"),
                      Stored("123", "QORV", "2011-05-05", {{"note", "shared"}})}) {
      m.unread = m.id != "early";
      Merge(list, m, 0);
    }
    SetDeleted(list, "gone", true);
    EXPECT_TRUE(SaveDirty(db(), list));
    // Two messages with equal date and order number: the one written last loads last.
    for (const char* id : {"tieB", "tieA"}) {
      Message tie = Stored(id, "VESK", "2011-03-07");
      tie.msgorder = 3;
      EXPECT_TRUE(SaveMessage(db(), tie));
    }
    Message unordered = Stored("unordered", "VESK", "2011-03-07");  // saved without an order number
    EXPECT_TRUE(SaveMessage(db(), unordered));
    db().Query(
        "INSERT INTO MessageParam VALUES ('orphan','title','no message'); "
        "INSERT INTO MessageParam VALUES ('early','added','a day of its own'); "
        "INSERT INTO MessageParam VALUES ('q1','mfgr','XXXX'); "
        "INSERT INTO MessageParam VALUES ('gone','title','kept by a deleted one')");
    EXPECT_TRUE(db().CommitAndRelock());
  }

  // Every selection loads what the reference loads.
  void ExpectLoadsAsReference(const std::string& when) {
    struct Selection {
      std::string mfgr;
      bool optedIn;
    } selections[] = {{"VESK", true}, {"vesk", true}, {"QORV", false}, {"NONE", true},
                      {"", true},     {"", false}};
    for (const Selection& s : selections) {
      Settings settings;
      settings.Set("UserOptIn", s.optedIn ? "1" : "0");
      MessageList loaded;
      loaded.messages.resize(3);  // the list's old content is replaced
      loaded.index["stale"] = 9;
      LoadMessages(db(), loaded, s.mfgr, settings);
      EXPECT_EQ(Dump(loaded), Dump(ReferenceLoad(db(), s.mfgr, s.optedIn)))
          << when << ", channel '" << s.mfgr << "', opted in " << s.optedIn;
    }
  }
};

TEST_F(MessageCopyTest, LoadsWhatTheTablesHoldAfterEveryKindOfChange) {
  struct Step {
    const char* name;
    std::function<void()> change;
  } steps[] = {
      {"the copy made", [] {}},
      {"the store's own writes: a new message, one read, one rewritten so it loads last among equals",
       [&] {
         MessageList list;
         LoadMessages(db(), list, "VESK");
         SetRead(list, "it's", true);
         MarkDirty(list, "it's");
         MarkDirty(list, "tieB");
         Merge(list, Stored("fresh", "VESK", "2011-03-07"), 0);
         Merge(list, Stored("moved", "QORV", "2011-03-07"), 0);
         ASSERT_TRUE(SaveDirty(db(), list));
       }},
      {"a message moved to another channel by an offer with its id",
       [&] { Message m = Stored("early", "QORV", "2012-01-01"); ASSERT_TRUE(SaveMessage(db(), m)); }},
      {"a message deleted", [&] {
         Message m = Stored("fresh", "VESK", "2011-03-07");
         m.deleted = true;
         ASSERT_TRUE(SaveMessage(db(), m));
       }},
      {"an id that reads as a number written (its parameter rows are shared)",
       [&] { Message m = Stored("0123", "VESK", "2011-05-05", {{"note", "new"}}); ASSERT_TRUE(SaveMessage(db(), m)); }},
      {"a row changed by SQL of its own", [&] { db().Query("UPDATE Message SET read=1, added=0 WHERE msgid='later'"); }},
      {"parameters changed by SQL of their own", [&] { db().Query("DELETE FROM MessageParam WHERE param='url' AND msgid='q1'"); }},
      {"a transaction rolled back after its writes were loaded",
       [&] {
         WriteResult failed = db().Transaction([&] {
           Message m = Stored("rolled back", "VESK", "2011-03-07");
           WriteResult result = SaveMessage(db(), m);
           MessageList seen;
           LoadMessages(db(), seen, "VESK");
           return result ? db().Write("INSERT INTO Missing VALUES (1)") : result;
         });
         ASSERT_FALSE(failed);
       }},
      {"the time zone changed", [&] { zone_.Set("JST-9"); }},
      {"many messages written at once",
       [&] {
         MessageList list;
         for (int i = 0; i < 40; ++i) Merge(list, Stored("bulk" + std::to_string(i), i % 2 ? "VESK" : "QORV", "2011-03-07"), 0);
         ASSERT_TRUE(SaveDirty(db(), list));
       }},
      {"one channel purged", [&] { ASSERT_TRUE(PurgeMessages(db(), "QORV")); }},
      // New messages are taken as written only when their rows are certain to hold just that.
      {"new messages over parameter rows without a message, with a NUL character, without a "
       "date, deleted at once, and a purged one offered again",
       [&] {
         db().Query("INSERT INTO MessageParam VALUES ('stray','extra','left behind')");
         MessageList seen;
         LoadMessages(db(), seen, "VESK");  // the copy reads the tables with the stray row
         MessageList list;
         for (Message m : {Stored("orphan", "VESK", "2011-03-07"), Stored("stray", "VESK", "2011-03-07"),
                           Stored("nul", "VESK", "2011-03-07", {{"note", std::string("a\0b", 3)}}),
                           Stored("undated", "VESK", "not a date"), Stored("q1", "QORV", "2011-03-08")})
           Merge(list, m, 0);
         ASSERT_TRUE(SaveDirty(db(), list));
         Message deleted = Stored("born deleted", "VESK", "2011-03-07");
         deleted.deleted = true;
         ASSERT_TRUE(SaveMessage(db(), deleted));
       }},
  };
  for (const Step& step : steps) {
    step.change();
    ExpectLoadsAsReference(step.name);
  }
}

// While the lock was not held another process changed the store; the copy cannot have seen it.
TEST_F(MessageCopyTest, SeesWhatAnotherConnectionChanged) {
  ExpectLoadsAsReference("before");
  db().Query("COMMIT");  // as after a re-lock that failed
  std::string other = RunInChild([&] {
    try {
      Database second(path(), false);
      second.Query("UPDATE Message SET read=1; DELETE FROM MessageParam WHERE param='title'");
      return std::to_string(second.CommitAndRelock().Ok());
    } catch (const StorageException& e) {
      return std::string(e.what());
    }
  });
  ASSERT_EQ(other, "1");
  ASSERT_TRUE(db().CommitAndRelock());
  ExpectLoadsAsReference("after another process wrote");
}

// New order numbers are what MAX(msgorder)+1 of the table gives, whoever stored the largest one;
// within one save they follow the numbers given before.
TEST_F(MessageCopyTest, OrderNumbersFollowTheLargestStoredOne) {
  const char* largest[] = {"41", "2147483646", "9223372036854775807"};
  int n = 0;
  for (const char* order : largest) {
    db().Query(Format("UPDATE Message SET msgorder=%s WHERE msgid='early'", order));
    for (int twice = 0; twice < 2; ++twice) {
      MessageList list;
      LoadMessages(db(), list, "VESK");  // the copy holds the largest number
      // Past the largest whole number SQLite's sum is a real number, read up to its point.
      int32_t expected = std::max<int32_t>(1, platform::ParseInt32(db().NextId("msgorder", "Message")));
      Merge(list, Stored("new" + std::to_string(n++), "VESK", "2011-03-07"), 0);
      Merge(list, Stored("new" + std::to_string(n++), "VESK", "2011-03-07"), 0);
      ASSERT_TRUE(SaveDirty(db(), list));
      EXPECT_EQ(list.messages[list.messages.size() - 2].msgorder, expected) << order;
    }
  }
  EXPECT_EQ(Scalar("SELECT group_concat(msgorder) AS o FROM Message WHERE msgid LIKE 'new%'", "o"),
            "42,43,44,45,2147483647,2147483647,2147483647,2147483647,9,10,9,10");
}

// Merging offers into the part of a channel LoadMessagesToMerge loads, then saving, writes exactly
// what merging them into the whole channel and saving writes: the same rows, the same row ids.
TEST_F(MessageCopyTest, MergingIntoThePartLoadedWritesWhatMergingIntoTheWholeChannelWrites) {
  struct Case {
    const char* name;
    std::vector<Message> offers;
  } cases[] = {
      {"no offer (the expired one is still written)", {}},
      {"offers for known, deleted, read and new ids",
       {Stored("gone", "VESK", "2012-02-02"), Stored("early", "VESK", "2012-02-02"),
        Stored("brand new", "VESK", "2012-02-02"), Stored("tieA", "VESK", "2012-02-02")}},
      {"an offer for another channel's message", {Stored("q1", "VESK", "2012-02-02")}},
      {"the same id twice", {Stored("twice", "VESK", "2012-02-02"), Stored("twice", "VESK", "2012-02-03")}},
  };
  std::string whole = path() + ".whole";
  int64_t now = platform::Now();
  for (const Case& c : cases) {
    ASSERT_TRUE(db().CommitAndRelock());
    std::filesystem::copy_file(path(), whole, std::filesystem::copy_options::overwrite_existing);
    Database reference(whole, false);
    MessageList part, all;
    LoadMessages(db(), part, "VESK");  // the copy is made before the merge, as in a check
    std::vector<std::string> ids;
    for (const Message& offer : c.offers) ids.push_back(offer.id);
    LoadMessagesToMerge(db(), part, "VESK", ids, now);
    all = ReferenceLoad(reference, "VESK", true);
    for (const Message& offer : c.offers) {
      Merge(part, offer, now);
      Merge(all, offer, now);
    }
    ASSERT_TRUE(SaveDirty(db(), part)) << c.name;
    ASSERT_TRUE(SaveDirty(reference, all)) << c.name;
    EXPECT_EQ(Tables(db()), Tables(reference)) << c.name;
    ExpectLoadsAsReference(c.name);
  }
}

TEST(MayReadAsNumber, OnlyDigitsSignsPointsExponentsAndSpaces) {
  for (const char* number : {"1", "0123", " 12 ", "-1.5e3", "+.5", "1E9"})
    EXPECT_TRUE(MayReadAsNumber(number)) << number;
  for (const char* text : {"", "e", "+-.", "12a", "0x10", "abc", "1-2-3x", "e70b9376-7dab"})
    EXPECT_FALSE(MayReadAsNumber(text)) << text;
}

}  // namespace
}  // namespace store
