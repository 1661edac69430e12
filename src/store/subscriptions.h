#pragma once
// The user's subscriptions to topics, with their check times, kept in the table Subscription;
// the time of the first check of every channel and topic ever subscribed is kept in
// Subscription_persist, which outlives unsubscribing. Nothing here commits; writes answer with
// SQLite's text of a failure. Used from the user-interface thread only.
#include <cstdint>
#include <map>
#include <string>

#include "store/database.h"

namespace store {
struct Topic;

struct TopicSubscription {
  std::string mfgr;
  std::string topic;
  int64_t firstCheck = 0;    // seconds since 1970; 0 = never
  int64_t lastCheck = 0;     // 0 = unset
  int64_t lastDownload = 0;  // 0 = unset
  int frequency = 0;         // 0..3

  // mfgr + ":" + topic, e.g. "QORV:vumo".
  std::string Key() const { return mfgr + ":" + topic; }
};

struct Subscriptions {
  std::map<std::string, TopicSubscription> byKey;
  std::map<std::string, int> perChannel;  // subscribed topics per channel code; only counts >= 1
};

bool EnsureSubscriptionTables(Database& db);

// A subscription with firstCheck from Subscription_persist and everything else 0.
TopicSubscription NewTopicSubscription(Database& db, const std::string& topicCode,
                                       const std::string& mfgr);
void LoadSubscriptions(Database& db, Subscriptions& subs);
// Rewrites the table Subscription from `subs`; stops at the first failure.
[[nodiscard]] WriteResult SaveSubscriptions(Database& db, const Subscriptions& subs);

void Add(Subscriptions& subs, const TopicSubscription& sub);
void Unsubscribe(Subscriptions& subs, const Topic& topic);
void UnsubscribeChannel(Subscriptions& subs, const std::string& mfgr);
bool IsSubscribed(const Subscriptions& subs, const Topic& topic);
bool HasSubscriptions(const Subscriptions& subs, const std::string& mfgr);
int SubscribedTopicCount(const Subscriptions& subs, const std::string& mfgr);

// Set that time of the stored subscription with sub's key, only when it is 0.
void SetFirstCheckIfUnset(Subscriptions& subs, const TopicSubscription& sub, int64_t time);
void SetLastCheckIfUnset(Subscriptions& subs, const TopicSubscription& sub, int64_t time);
void SetLastDownloadIfUnset(Subscriptions& subs, const TopicSubscription& sub, int64_t time);

// That time of the stored subscription with sub's key; -1 when there is none.
int64_t FirstCheck(const Subscriptions& subs, const TopicSubscription& sub);
int64_t LastDownload(const Subscriptions& subs, const TopicSubscription& sub);

}  // namespace store
