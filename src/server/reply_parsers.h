#pragma once
// Turning reply values into the program's objects. Member names are compared in lower case, so
// the server may use any case; members not named here become parameters.
#include "server/rpc_value.h"
#include "store/catalogue.h"
#include "store/message.h"

namespace server {

store::Channel ParseChannel(const RpcValue& value);
store::Topic ParseTopic(const RpcValue& value, const store::Channel& channel);
store::Message ParseOffer(const RpcValue& value);

}  // namespace server
