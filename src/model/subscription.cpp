/*
 * Keeps subscriptions in a map keyed by "mfgr:topic" and a per-channel count of them, and both
 * must stay in step. Add counts only a key it newly inserts; Unsubscribe lowers the count and
 * drops it below 1; UnsubscribeChannel removes keys and counts under one case-insensitive rule.
 * The time setters and getters find the stored subscription by the key of the one passed in, so
 * for a subscription never added they change nothing and read -1.
 */
#include "model/subscription.h"

#include "model/channel.h"
#include "platform/text.h"

namespace model {

namespace {

// Built like TopicSubscription::Key, from channelCode and the "topic" parameter; the map compares
// keys case-sensitively.
std::string TopicKey(const Topic& topic) { return topic.channelCode + ":" + TopicCode(topic); }

// The pointer-to-member picks which time; a stored 0 means unset, so a time already set is never
// moved, and a missing entry is left alone.
void SetIfUnset(Subscriptions& subs, const TopicSubscription& sub, int64_t TopicSubscription::*field,
                int64_t time) {
  auto it = subs.byKey.find(sub.Key());
  if (it != subs.byKey.end() && it->second.*field == 0) it->second.*field = time;
}

int64_t StoredTime(const Subscriptions& subs, const TopicSubscription& sub,
                   int64_t TopicSubscription::*field) {
  auto it = subs.byKey.find(sub.Key());
  // -1 for no subscription keeps it apart from a stored 0, which means unset.
  return it == subs.byKey.end() ? -1 : it->second.*field;
}

}  // namespace

void Add(Subscriptions& subs, const TopicSubscription& sub) {
  // Re-adding a key replaces its times and frequency with sub's but leaves the count unchanged:
  // adding the same key twice still counts 1.
  auto [it, added] = subs.byKey.insert_or_assign(sub.Key(), sub);
  if (added) ++subs.perChannel[sub.mfgr];
}

void Unsubscribe(Subscriptions& subs, const Topic& topic) {
  // Topics that were not subscribed leave the counts untouched; the count is looked up under
  // channelCode exactly.
  if (subs.byKey.erase(TopicKey(topic)) == 0) return;
  auto it = subs.perChannel.find(topic.channelCode);
  if (it != subs.perChannel.end() && --it->second < 1) subs.perChannel.erase(it);
}

void UnsubscribeChannel(Subscriptions& subs, const std::string& mfgr) {
  std::erase_if(subs.byKey, [&](const auto& entry) {
    const std::string& key = entry.first;
    // The channel part is everything before the first ':'; a key without ':' is compared whole.
    // "abcd" removes "ABCD:x" entries.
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
  // An empty code gives 0 without a lookup; the lookup itself is case-sensitive.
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

}  // namespace model
