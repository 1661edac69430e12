#pragma once
// Turning reply values into the program's objects. Member names are compared in lower case, so
// the server may use any case; members not named here become parameters.
#include "server/rpc_value.h"
#include "model/channel.h"
#include "model/message.h"

namespace server {

model::Channel ParseChannel(const RpcValue& value);
model::Topic ParseTopic(const RpcValue& value, const model::Channel& channel);
model::Message ParseOffer(RpcValue&& value);

}  // namespace server
