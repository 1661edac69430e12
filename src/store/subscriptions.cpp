#include "store/subscriptions.h"

#include <sqlite3.h>

#include <vector>

#include "platform/product.h"
#include "store/database.h"
#include "store/schema.h"
#include "store/statement.h"

namespace store {

bool EnsureSubscriptionTables(Database& db) {
  return EnsureSchema(
      db, {"CREATE TABLE IF NOT EXISTS Subscription ( mfgr TEXT NOT NULL, topic TEXT NOT NULL, "
           "lastCheck INTEGER NOT NULL, lastDownload INTEGER NOT NULL, frequency INTEGER NOT "
           "NULL, PRIMARY KEY(mfgr,topic) )",
           "CREATE TABLE IF NOT EXISTS Subscription_persist ( mfgr TEXT NOT NULL, topic TEXT NOT "
           "NULL, firstCheck INTEGER NOT NULL, PRIMARY KEY(mfgr,topic) )"});
}

TopicSubscription NewTopicSubscription(Database& db, const std::string& topicCode,
                                       const std::string& mfgr) {
  TopicSubscription sub;
  sub.mfgr = mfgr;
  sub.topic = topicCode;
  Statement row(db, "SELECT firstCheck FROM Subscription_persist WHERE mfgr=? AND topic=?");
  row.Bind(mfgr).Bind(topicCode);
  if (row.Next()) sub.firstCheck = row.Int64(0);
  return sub;
}

void LoadSubscriptions(Database& db, Subscriptions& subs) {
  if (!EnsureSubscriptionTables(db)) return;
  subs = {};
  Statement rows(db, "SELECT mfgr,topic,lastCheck,lastDownload,frequency FROM Subscription ");
  while (rows.Next()) {
    std::string mfgr = rows.Text(0), topic = rows.Text(1);
    // The built-in product topic is governed by the "AutomaticUpdates" setting, never by a
    // subscription.
    if (mfgr == platform::kProductChannel && topic == platform::kProductTopic) continue;
    TopicSubscription sub = NewTopicSubscription(db, topic, mfgr);
    sub.lastCheck = rows.Int64(2);
    sub.lastDownload = rows.Int64(3);
    int frequency = rows.Int32(4);
    sub.frequency = frequency >= 1 && frequency <= 3 ? frequency : 0;
    Add(subs, sub);
  }
}

namespace {

// How the table stands against what saving writes (text bound up to its first NUL): the same
// keys in the same order, and which of those rows differ in their times or frequency; or
// anything else (`sameKeys` false).
struct Stored {
  bool sameKeys = false;
  std::vector<const TopicSubscription*> changed;
};

Stored Compare(Database& db, const Subscriptions& subs) {
  Stored stored;
  Statement rows(db,
                 "SELECT mfgr,topic,lastCheck,lastDownload,frequency FROM Subscription ORDER BY "
                 "rowid");
  for (const auto& [key, sub] : subs.byKey) {
    if (!rows.Next()) return {};
    bool numbers = rows.Type(2) == SQLITE_INTEGER && rows.Type(3) == SQLITE_INTEGER &&
                   rows.Type(4) == SQLITE_INTEGER;
    if (rows.Bytes(0) != sub.mfgr.c_str() || rows.Bytes(1) != sub.topic.c_str()) return {};
    if (!numbers || rows.Int64(2) != sub.lastCheck || rows.Int64(3) != sub.lastDownload ||
        rows.Int64(4) != sub.frequency)
      stored.changed.push_back(&sub);
  }
  stored.sameKeys = !rows.Next() && rows.ResultCode() == SQLITE_OK;
  return stored;
}

WriteResult WriteAll(Database& db, const Subscriptions& subs) {
  WriteResult result = Statement(db, "DELETE FROM Subscription").Run();
  for (auto entry = subs.byKey.begin(); result && entry != subs.byKey.end(); ++entry) {
    const TopicSubscription& sub = entry->second;
    result = Statement(db,
                       "REPLACE INTO Subscription (mfgr,topic,lastCheck,lastDownload,frequency) "
                       "VALUES (?,?,?,?,?)")
                 .Bind(sub.mfgr)
                 .Bind(sub.topic)
                 .Bind(sub.lastCheck)
                 .Bind(sub.lastDownload)
                 .Bind(sub.frequency)
                 .Run();
  }
  return result;
}

WriteResult WriteChanged(Database& db, const std::vector<const TopicSubscription*>& changed) {
  WriteResult result;
  for (auto sub = changed.begin(); result && sub != changed.end(); ++sub)
    result = Statement(db,
                       "UPDATE Subscription SET lastCheck=?,lastDownload=?,frequency=? WHERE "
                       "mfgr=? AND topic=?")
                 .Bind((*sub)->lastCheck)
                 .Bind((*sub)->lastDownload)
                 .Bind((*sub)->frequency)
                 .Bind((*sub)->mfgr)
                 .Bind((*sub)->topic)
                 .Run();
  return result;
}

}  // namespace

WriteResult SaveSubscriptions(Database& db, const Subscriptions& subs) {
  if (!EnsureSubscriptionTables(db)) return db.LastFailure();
  // The table ends up holding the rows in the subscriptions' order. When it holds their keys in
  // that order already only the rows that differ are written: rows written again unchanged would
  // still cost the commit a journal and a flush to disk.
  Stored stored = Compare(db, subs);
  WriteResult result = stored.sameKeys ? WriteChanged(db, stored.changed) : WriteAll(db, subs);
  for (auto entry = subs.byKey.begin(); result && entry != subs.byKey.end(); ++entry) {
    const TopicSubscription& sub = entry->second;
    if (sub.firstCheck > 0)
      result = Statement(db,
                         "INSERT OR IGNORE INTO Subscription_persist (mfgr,topic,firstCheck) "
                         "VALUES (?,?,?)")
                   .Bind(sub.mfgr)
                   .Bind(sub.topic)
                   .Bind(sub.firstCheck)
                   .Run();
  }
  return result;
}

}  // namespace store
