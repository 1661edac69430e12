#include "store/subscriptions.h"

#include "platform/product.h"
#include "platform/text.h"
#include "store/catalogue.h"
#include "store/database.h"
#include "store/schema.h"
#include "store/statement.h"

namespace store {

namespace {

std::string TopicKey(const Topic& topic) { return topic.channelCode + ":" + TopicCode(topic); }

void SetIfUnset(Subscriptions& subs, const TopicSubscription& sub, int64_t TopicSubscription::*field,
                int64_t time) {
  auto it = subs.byKey.find(sub.Key());
  if (it != subs.byKey.end() && it->second.*field == 0) it->second.*field = time;
}

int64_t StoredTime(const Subscriptions& subs, const TopicSubscription& sub,
                   int64_t TopicSubscription::*field) {
  auto it = subs.byKey.find(sub.Key());
  return it == subs.byKey.end() ? -1 : it->second.*field;
}

}  // namespace

bool EnsureSubscriptionTables(Database& db) {
  return RunUntilFailure(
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

WriteResult SaveSubscriptions(Database& db, const Subscriptions& subs) {
  if (!EnsureSubscriptionTables(db)) return db.LastFailure();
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
    if (result && sub.firstCheck > 0)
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

void Add(Subscriptions& subs, const TopicSubscription& sub) {
  auto [it, added] = subs.byKey.insert_or_assign(sub.Key(), sub);
  if (added) ++subs.perChannel[sub.mfgr];
}

void Unsubscribe(Subscriptions& subs, const Topic& topic) {
  if (subs.byKey.erase(TopicKey(topic)) == 0) return;
  auto it = subs.perChannel.find(topic.channelCode);
  if (it != subs.perChannel.end() && --it->second < 1) subs.perChannel.erase(it);
}

void UnsubscribeChannel(Subscriptions& subs, const std::string& mfgr) {
  std::erase_if(subs.byKey, [&](const auto& entry) {
    const std::string& key = entry.first;
    return platform::EqualsNoCase(key.substr(0, key.find(':')), mfgr);
  });
  // Counted under the same rule, so no count outlives its subscriptions.
  std::erase_if(subs.perChannel,
                [&](const auto& entry) { return platform::EqualsNoCase(entry.first, mfgr); });
}

bool IsSubscribed(const Subscriptions& subs, const Topic& topic) {
  return subs.byKey.contains(TopicKey(topic));
}

bool HasSubscriptions(const Subscriptions& subs, const std::string& mfgr) {
  return SubscribedTopicCount(subs, mfgr) > 0;
}

int SubscribedTopicCount(const Subscriptions& subs, const std::string& mfgr) {
  if (mfgr.empty()) return 0;
  auto it = subs.perChannel.find(mfgr);
  return it == subs.perChannel.end() ? 0 : it->second;
}

void SetFirstCheckIfUnset(Subscriptions& subs, const TopicSubscription& sub, int64_t time) {
  SetIfUnset(subs, sub, &TopicSubscription::firstCheck, time);
}
void SetLastCheckIfUnset(Subscriptions& subs, const TopicSubscription& sub, int64_t time) {
  SetIfUnset(subs, sub, &TopicSubscription::lastCheck, time);
}
void SetLastDownloadIfUnset(Subscriptions& subs, const TopicSubscription& sub, int64_t time) {
  SetIfUnset(subs, sub, &TopicSubscription::lastDownload, time);
}

int64_t FirstCheck(const Subscriptions& subs, const TopicSubscription& sub) {
  return StoredTime(subs, sub, &TopicSubscription::firstCheck);
}
int64_t LastDownload(const Subscriptions& subs, const TopicSubscription& sub) {
  return StoredTime(subs, sub, &TopicSubscription::lastDownload);
}

}  // namespace store
