#pragma once
// Turning reply values into the program's objects. Member names are compared in lower case, so
// the server may use any case; members not named here become parameters.
#include <cstdint>
#include <string>

#include "server/rpc_value.h"
#include "model/channel.h"
#include "model/message.h"

namespace server {

model::Channel ParseChannel(const RpcValue& value);
model::Topic ParseTopic(const RpcValue& value, const model::Channel& channel);
// A new, unread offer from its struct: "id" is its id, "name" its topic, "offer" its title.
model::Message ParseOffer(RpcValue&& value);
// Sets what the struct member `member` with the text `text` stands for in `offer`.
void SetOfferMember(model::Message& offer, const std::string& member, std::string text);
// Marks `offer` with the channel `mfgr` and the day `added` and merges it into `offers`.
void AddOffer(model::MessageList& offers, model::Message&& offer, const std::string& mfgr,
              const std::string& added, int64_t now);
// The offers of a getOffersForRecords reply (elements that are not structs are skipped), each
// marked with the channel `mfgr` and the day `added`, merged into one list.
model::MessageList OffersFromReply(RpcValue reply, const std::string& mfgr,
                                   const std::string& added, int64_t now);

}  // namespace server
