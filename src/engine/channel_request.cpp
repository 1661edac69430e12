/*
 * Decides for one channel whether it is asked, which of its topics go into the request and which
 * registration records are sent. The maker's channel counts as taking part only while automatic
 * updates are on. TopicsToAsk also stamps first-check times into whichever subscriptions it is
 * handed.
 */
#include "engine/channel_request.h"

#include "platform/product.h"

namespace engine {
namespace {

bool IsProductChannel(const store::Channel& channel, bool autoUpdates) {
  return autoUpdates && channel.code == platform::kProductChannel;
}

}  // namespace

bool TakesPart(const store::Channel& channel, const store::Subscriptions& subscriptions,
               bool autoUpdates) {
  return IsProductChannel(channel, autoUpdates) || store::HasSubscriptions(subscriptions, channel.code);
}

store::TopicList TopicsToAsk(const store::Channel& channel, store::Subscriptions& subscriptions,
                             bool autoUpdates, int64_t now) {
  bool productChannel = IsProductChannel(channel, autoUpdates);
  store::TopicList topics;
  for (const store::Topic& topic : channel.topics) {
    // The product topic is asked even without a subscription, but only in the maker's own channel.
    bool productTopic = productChannel && store::TopicCode(topic) == platform::kProductTopic;
    if (!store::IsSubscribed(subscriptions, topic) && !productTopic) continue;
    topics.push_back(topic);
    store::TopicSubscription key;
    key.mfgr = topic.channelCode;
    key.topic = store::TopicCode(topic);
    // Stamped only when unset, so repeated asks keep the earliest time.
    store::SetFirstCheckIfUnset(subscriptions, key, now);
  }
  return topics;
}

store::RecordList RecordsToSend(const store::RecordsByManufacturer& records,
                                const std::string& code, int64_t now) {
  auto found = records.find(code);
  // A manufacturer with an empty list is treated like one with none: a single record built from no
  // fields at `now` is sent.
  if (found != records.end() && !found->second.empty()) return found->second;
  return {store::RegRecordFromFields({}, now)};  // a placeholder
}

}  // namespace engine
