// The three server methods: parameters in the wire shapes the service expects, replies turned
// into channels, topics and messages.
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "platform/date_time.h"
#include "platform/res_string.h"
#include "server/plain_offers.h"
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
  // The cast through uint32_t keeps the low 32 bits, which are then read as signed: 4294967301
  // (2^32+5) becomes 5, and 2147483648 becomes -2147483648.
  return RpcValue::Int(static_cast<int32_t>(static_cast<uint32_t>(seconds)));
}

// One struct per topic, holding its code and the last-download and first-check times looked up
// under the topic's channel and code.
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
  // Any reply that is not a boolean is reported as an invalid server response with code -4; only a
  // boolean's own value is returned.
  if (reply.Type() != RpcType::Boolean) throw ProxyError(platform::ResString<platform::Text::kInvalidServerResponse>(), -4);
  return reply.BoolValue();
}

model::ChannelList ServerConnection::GetAllChannelsWithInfo(const ClientInfo& clientInfo) {
  RpcValue params = RpcValue::Array();
  params.Append(ClientInfoStruct(clientInfo));
  RpcValue reply = Call("getAllChannelsWithInfo", std::move(params));
  model::ChannelList channels;
  // A reply that is not an array has no items and gives an empty list; elements that are not
  // structs are skipped.
  for (const RpcValue& element : reply.Items())
    if (element.Type() == RpcType::Struct) channels.push_back(ParseChannel(element));
  return channels;
}

model::MessageList ServerConnection::GetOffersForRecords(const ClientInfo& clientInfo,
                                                         const model::RecordList& records,
                                                         const model::TopicList& topics,
                                                         const model::Subscriptions& subscriptions,
                                                         const std::string& usid) {
  // The date is taken once, so every offer of this call is marked with the same day on either
  // reading path.
  std::string today = platform::FormatLocalTime(platform::Now(), "%Y-%m-%d");
  std::set<std::string> fieldNames;
  // The set gathers each field name of every topic once, so every record sends the same members
  // even where a topic does not use them.
  for (const model::Topic& topic : topics) fieldNames.insert(topic.fields.begin(), topic.fields.end());

  RpcValue params = RpcValue::Array();
  params.Append(ClientInfoStruct(clientInfo));
  RpcValue& entries = params.Append(RpcValue::Array());
  RpcValue topicEntries = TopicEntries(topics, subscriptions);
  for (const model::RegRecord& record : records) {
    // The data members in ascending order of name, "USID" among them.
    std::map<std::string, std::string> data;
    for (const std::string& name : fieldNames) data[name] = model::RecordField(record, name);
    // It is set after the fields, so it overrides a topic field that is also named USID; std::map
    // orders by bytes, so for fields city and name the members go out as USID, city, name.
    data["USID"] = usid;
    RpcValue& entry = entries.Append(RpcValue::Struct());
    RpcValue& dataStruct = entry.Add("data", RpcValue::Struct());
    for (const auto& [name, value] : data) dataStruct.Add(name, RpcValue::String(value));
    // The same topic array is copied into each record's entry.
    entry.Add("topics", topicEntries);
  }

  // The usual reply, an array of structs of strings, is read straight into the offers.
  std::string mfgr = model::Param(clientInfo, "mfgr");
  std::optional<model::MessageList> plain;
  // When ReadPlainOffers reads the body, the lambda returns true, plain holds the offers and the
  // reply value is not used; otherwise the offers come from the value through OffersFromReply.
  RpcValue reply = Call("getOffersForRecords", std::move(params), [&](std::string_view body) {
    plain = ReadPlainOffers(body, mfgr, today, platform::Now());
    return plain.has_value();
  });
  return plain ? std::move(*plain) : OffersFromReply(std::move(reply), mfgr, today, platform::Now());
}

}  // namespace server
