// The maker's own channel with its update topic, the local welcome message, and the automatic
// subscription to the channel of the manufacturer the installation came from.
#include "engine/client_settings.h"
#include "engine/murmex_doc.h"
#include "platform/date_time.h"
#include "platform/product.h"
#include "platform/res_string.h"
#include "store/message_store.h"

namespace engine {

// Loads the stored messages of the maker's channel into messages_ before anything else, so that
// the welcome message's state decides what happens. Only a welcome that is absent or still unread
// lets the channel, its topic and the welcome be written again.
void CMurmexDoc::SeedBuiltInContent() {
  store::LoadMessages(Db(), messages_, platform::kProductChannel, Settings());
  const store::Message& stored = store::Find(messages_, store::WelcomeMessageId);
  if (!stored.IsEmpty() && !stored.unread) return;  // already read: nothing is written

  store::Channel channel(platform::kProductChannel);
  channel.params["channel_title"] = "Quorvane Technologies, Inc.";
  store::Topic topic(platform::kProductChannel);
  topic.params = {{"topic", platform::kProductTopic},
                  {"mfgr", platform::kProductChannel},
                  {"topic_title", "VUMO Client Messages"},
                  {"topic_description",
                   "This topic contains messages about new releases of the VUMO client."}};
  channel.topics.push_back(topic);
  // The results chain: the welcome is saved only if the channel was saved, and the commit happens
  // only if both saves succeeded. Traced then gets either success or the first result that failed.
  store::WriteResult result = store::SaveChannel(Db(), channel);

  store::Message welcome;
  welcome.id = store::WelcomeMessageId;
  welcome.dirty = welcome.unread = true;
  welcome.params = {{"mfgr", platform::kProductChannel},
                    {"topic", platform::kProductTopic},
                    {"title", platform::ResString<platform::Text::kWelcomeTitle>()},
                    {"url", "file://" + environment_.programDirectory + "/messages/" +
                                store::WelcomeMessageId + "/EN/welcome.htm"},
                    {"added", platform::LocalDateText(environment_.now())}};
  if (result) result = store::SaveMessage(Db(), welcome);
  if (result) result = Db().CommitAndRelock();
  Traced(result, "built-in content");
}

// Runs only while no subscription exists at all, so it never adds to subscriptions the user
// already has.
void CMurmexDoc::AutoSubscribe() {
  if (!subscriptions_.byKey.empty()) return;
  std::string code = SourceManufacturerOf(Host(), Settings());
  // The maker's channel comes through "AutomaticUpdates".
  if (code == platform::kProductChannel) return;
  SubscribeChannel(code);
}

// Looks the code up in the filtered catalogue, not the full one, so a code that is unknown or
// filtered out subscribes to nothing. Otherwise every topic of the channel gets a new
// subscription.
void CMurmexDoc::SubscribeChannel(const std::string& code) {
  store::ChannelList filtered = FilterCatalogue();
  auto channel = store::FindChannel(filtered, code);
  if (channel == filtered.end()) return;
  for (const store::Topic& topic : channel->topics)
    store::Add(subscriptions_, store::NewTopicSubscription(Db(), store::TopicCode(topic), code));
}

}  // namespace engine
