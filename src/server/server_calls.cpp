// The three server methods: parameters in the wire shapes the service expects, replies turned
// into channels, topics and messages.
#include <set>
#include <utility>

#include "platform/date_time.h"
#include "platform/res_string.h"
#include "server/reply_parsers.h"
#include "server/server_connection.h"

namespace server {
namespace {

RpcValue ClientInfoStruct(const ClientInfo& clientInfo) {
  RpcValue info = RpcValue::Struct();
  for (const auto& [key, value] : clientInfo) info.Add(key, RpcValue::String(value));
  return info;
}

// Times travel as their low 32 bits.
RpcValue Time32(int64_t seconds) {
  return RpcValue::Int(static_cast<int32_t>(static_cast<uint32_t>(seconds)));
}

RpcValue TopicEntries(const model::TopicList& topics, const model::Subscriptions& subscriptions) {
  RpcValue entries = RpcValue::Array();
  for (const model::Topic& topic : topics) {
    model::TopicSubscription key;
    key.mfgr = topic.channelCode;
    key.topic = model::TopicCode(topic);
    RpcValue& entry = entries.Append(RpcValue::Struct());
    entry.Add("topic", RpcValue::String(model::TopicCode(topic)));
    entry.Add("lastCheck", Time32(model::LastDownload(subscriptions, key)));
    entry.Add("firstCheck", Time32(model::FirstCheck(subscriptions, key)));
  }
  return entries;
}

}  // namespace

bool ServerConnection::RegisterNewClient(const ClientInfo& clientInfo, const std::string& usid,
                                         const std::string& sourceManufacturer) {
  RpcValue params = RpcValue::Array();
  params.Append(ClientInfoStruct(clientInfo));
  params.Append(RpcValue::String(usid));
  params.Append(RpcValue::String(sourceManufacturer));
  RpcValue reply = Call("registerNewClient", std::move(params));
  if (reply.Type() != RpcType::Boolean) throw ProxyError(platform::ResString<platform::Text::kInvalidServerResponse>(), -4);
  return reply.BoolValue();
}

model::ChannelList ServerConnection::GetAllChannelsWithInfo(const ClientInfo& clientInfo) {
  RpcValue params = RpcValue::Array();
  params.Append(ClientInfoStruct(clientInfo));
  RpcValue reply = Call("getAllChannelsWithInfo", std::move(params));
  model::ChannelList channels;
  for (const RpcValue& element : reply.Items())
    if (element.Type() == RpcType::Struct) channels.push_back(ParseChannel(element));
  return channels;
}

model::MessageList ServerConnection::GetOffersForRecords(const ClientInfo& clientInfo,
                                                         const model::RecordList& records,
                                                         const model::TopicList& topics,
                                                         const model::Subscriptions& subscriptions,
                                                         const std::string& usid) {
  std::string today = platform::FormatLocalTime(platform::Now(), "%Y-%m-%d");
  std::set<std::string> fieldNames;
  for (const model::Topic& topic : topics) fieldNames.insert(topic.fields.begin(), topic.fields.end());

  RpcValue params = RpcValue::Array();
  params.Append(ClientInfoStruct(clientInfo));
  RpcValue& entries = params.Append(RpcValue::Array());
  RpcValue topicEntries = TopicEntries(topics, subscriptions);
  for (const model::RegRecord& record : records) {
    // The data members in ascending order of name, "USID" among them.
    std::map<std::string, std::string> data;
    for (const std::string& name : fieldNames) data[name] = model::RecordField(record, name);
    data["USID"] = usid;
    RpcValue& entry = entries.Append(RpcValue::Struct());
    RpcValue& dataStruct = entry.Add("data", RpcValue::Struct());
    for (const auto& [name, value] : data) dataStruct.Add(name, RpcValue::String(value));
    entry.Add("topics", topicEntries);
  }

  RpcValue reply = Call("getOffersForRecords", std::move(params));
  return OffersFromReply(std::move(reply), model::Param(clientInfo, "mfgr"), today);
}

model::MessageList OffersFromReply(RpcValue reply, const std::string& mfgr,
                                   const std::string& added, int64_t now) {
  model::MessageList offers;
  for (RpcValue& element : std::move(reply).TakeItems()) {
    if (element.Type() != RpcType::Struct) continue;
    model::Message offer = ParseOffer(std::move(element));
    offer.params["mfgr"] = mfgr;
    offer.params["added"] = added;
    model::Merge(offers, std::move(offer), now);
  }
  return offers;
}

}  // namespace server
