// The check cycle: for every channel with subscribed topics (and the maker's own update topic
// when automatic updates are on) the server's offers for the channel's records become stored
// messages, filtered on this machine and merged without losing what the user did with them.
#include <set>

#include "engine/filter_context.h"
#include "engine/murmex_doc.h"
#include "platform/product.h"
#include "platform/res_string.h"
#include "server/server_connection.h"
#include "store/message_store.h"

namespace engine {

void CMurmexDoc::CheckForMessages() {
  ThrowIfFailed(SaveState());  // everything changed so far is committed first
  server::ClientInfo info = server::BuildClientInfo(Settings());
  server::ServerConnection connection(environment_.serverUrl());
  bool autoUpdates = Settings().Get("AutomaticUpdates") == "1";
  lastCheck_.clear();
  bool arrived = false;
  // The cycle is committed as one transaction. When its writes fail nothing of it is stored, so
  // the subscriptions' times go back too: the next check asks for the same offers again.
  store::Subscriptions before = subscriptions;
  store::WriteResult written = Traced(Db().Transaction([&] {
    store::WriteResult result;
    for (auto channel = channels.begin(); result && channel != channels.end(); ++channel)
      result = CheckChannel(*channel, info, connection, autoUpdates, arrived);
    return result;
  }), "check");
  if (!written) {
    subscriptions = std::move(before);
    for (ChannelCheck& report : lastCheck_) report.offersStored = 0;
    ThrowIfFailed(written);
  }
  if (arrived || messages.messages.empty()) ReloadMessages();
  RebuildDisplayList();
  UpdateAllViews(HINT_MESSAGES_CHANGED);
}

store::WriteResult CMurmexDoc::CheckChannel(const store::Channel& channel,
                                            server::ClientInfo& info,
                                            server::ServerConnection& connection,
                                            bool autoUpdates, bool& arrived) {
  const std::string& code = channel.code;
  bool productChannel = autoUpdates && code == platform::kProductChannel;
  if (!store::HasSubscriptions(subscriptions, code) && !productChannel) return {};
  int64_t now = environment_.now();

  store::TopicList topics;
  for (const store::Topic& topic : channel.topics) {
    bool productTopic = productChannel && store::TopicCode(topic) == platform::kProductTopic;
    if (!store::IsSubscribed(subscriptions, topic) && !productTopic) continue;
    topics.push_back(topic);
    store::TopicSubscription key;
    key.mfgr = topic.channelCode;
    key.topic = store::TopicCode(topic);
    store::SetFirstCheckIfUnset(subscriptions, key, now);
  }

  store::RecordList records;
  if (auto found = registrationRecords.find(code); found != registrationRecords.end())
    records = found->second;
  if (records.empty()) records.push_back(store::RegRecordFromFields({}, now));  // placeholder
  info["mfgr"] = code;

  ChannelCheck& report = lastCheck_.emplace_back();
  report.code = code;
  for (const store::Topic& topic : topics) report.topicsAsked.push_back(store::TopicCode(topic));

  store::MessageList working;
  store::LoadMessages(Db(), working, code, Settings());
  store::MessageList offers =
      connection.GetOffersForRecords(info, records, topics, subscriptions, Settings().Get("usid"));
  report.offersReceived = offers.messages.size();

  std::set<std::string> offeredTopics;
  for (store::Message& offer : offers.messages) {
    if (Startup().testMode) offer.params["title"] = platform::ResString(200, offer.Param("title"));
    std::string filterText = offer.Param("message_filter");
    if (!filterText.empty()) {
      FilterContext context(Settings(), environment_.machineRoot);
      if (!PassesForRecords(records, context, filterText)) continue;
    }
    offeredTopics.insert(offer.Param("topic"));
    store::Merge(working, std::move(offer), now);
    ++report.offersStored;
  }
  store::WriteResult result;
  if (!offers.messages.empty()) {
    arrived = true;
    result = store::SaveDirty(Db(), working);
  }
  for (const std::string& topic : offeredTopics) {
    store::TopicSubscription key;
    key.mfgr = code;
    key.topic = topic;
    store::SetLastCheckIfUnset(subscriptions, key, now);
    store::SetLastDownloadIfUnset(subscriptions, key, now);
  }
  return result ? store::SaveSubscriptions(Db(), subscriptions) : result;
}

}  // namespace engine
