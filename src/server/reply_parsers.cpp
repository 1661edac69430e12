#include "server/reply_parsers.h"

#include "platform/text.h"

namespace server {

using platform::ToLowerAscii;

model::Channel ParseChannel(const RpcValue& value) {
  model::Channel channel;
  for (const auto& [member, item] : value.Members()) {
    std::string name = ToLowerAscii(member);
    if (name == "mfgr") {
      channel.code = platform::ToUpperAscii(item.AsText());
    } else if (name == "topics") {
      for (const RpcValue& element : item.Items()) {
        if (element.Type() != RpcType::Struct) continue;
        model::Topic topic = ParseTopic(element, channel);
        topic.params["mfgr"] = channel.code;  // the code as known at this point of the reply
        channel.topics.push_back(std::move(topic));
      }
    } else {
      channel.params[name] = item.AsText();
    }
  }
  return channel;
}

model::Topic ParseTopic(const RpcValue& value, const model::Channel& channel) {
  model::Topic topic(channel.code);
  for (const auto& [member, item] : value.Members()) {
    std::string name = ToLowerAscii(member);
    if (name == "topic") {
      topic.params["topic"] = ToLowerAscii(item.AsText());
    } else if (name == "fields") {
      for (const RpcValue& field : item.Items()) topic.fields.push_back(field.AsText());
    } else {
      topic.params[name] = item.AsText();
    }
  }
  return topic;
}

model::Message ParseOffer(RpcValue&& value) {
  model::Message message;
  message.dirty = message.unread = true;
  for (auto& [member, item] : std::move(value).TakeMembers()) {
    std::string name = ToLowerAscii(member);
    if (name == "id")
      message.id = std::move(item).AsText();
    else if (name == "name")
      message.params["topic"] = std::move(item).AsText();
    else if (name == "offer")
      message.params["title"] = std::move(item).AsText();
    else
      message.params[name] = std::move(item).AsText();
  }
  return message;
}

}  // namespace server
