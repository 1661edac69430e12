#pragma once
// The user's subscriptions to topics, with their check times. Plain values.
#include <cstdint>
#include <map>
#include <string>

namespace model {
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

}  // namespace model
