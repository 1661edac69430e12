/*
 * Turns XML-RPC reply values into the model's channels, topics and offers. Member names are
 * compared in lower case. Any member not handled specially is kept as text in params under its
 * lower-case name. The streaming reader in plain_offers.cpp also uses SetOfferMember and AddOffer,
 * so both paths build offers the same way.
 */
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
        // Elements of the topics array that are not structs are dropped without notice.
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

void SetOfferMember(model::Message& offer, const std::string& member, std::string text) {
  std::string name = ToLowerAscii(member);
  // Three names are mapped to other fields: "id" sets the id, "name" the topic param and "offer"
  // the title param. A later member with the same lower-case name overwrites an earlier one.
  if (name == "id")
    offer.id = std::move(text);
  else if (name == "name")
    offer.params["topic"] = std::move(text);
  else if (name == "offer")
    offer.params["title"] = std::move(text);
  else
    offer.params[name] = std::move(text);
}

model::Message ParseOffer(RpcValue&& value) {
  model::Message message;
  message.dirty = message.unread = true;
  for (auto& [member, item] : std::move(value).TakeMembers())
    SetOfferMember(message, member, std::move(item).AsText());
  return message;
}

void AddOffer(model::MessageList& offers, model::Message&& offer, const std::string& mfgr,
              const std::string& added, int64_t now) {
  // mfgr and added are set after all reply members, so they override any reply members of those
  // names.
  offer.params["mfgr"] = mfgr;
  offer.params["added"] = added;
  model::Merge(offers, std::move(offer), now);
}

model::MessageList OffersFromReply(RpcValue reply, const std::string& mfgr,
                                   const std::string& added, int64_t now) {
  model::MessageList offers;
  for (RpcValue& element : std::move(reply).TakeItems()) {
    // Elements of the reply array that are not structs are skipped.
    if (element.Type() != RpcType::Struct) continue;
    AddOffer(offers, ParseOffer(std::move(element)), mfgr, added, now);
  }
  return offers;
}

}  // namespace server
