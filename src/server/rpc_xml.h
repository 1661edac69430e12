#pragma once
// XML-RPC 1.0 documents: requests are written with the xmlrpc-epi library (compact, no encoding
// declaration, markup escaped, UTF-8); replies are read with expat straight into RpcValue.
// Safe from any thread.
#include <string>
#include <string_view>

#include "server/rpc_value.h"

namespace server {

// The <methodCall> document for `methodName` with `params` (an Array of positional values);
// "" when the library cannot build it.
std::string WriteRequest(const std::string& methodName, const RpcValue& params);

// The value of a <methodResponse> document: the parameter's value, or the fault's struct. A
// document that is not well-formed XML, is not a method response or holds no value gives a
// value of type None. Nesting deeper than kMaxReplyDepth also gives None.
RpcValue ReadResponse(std::string_view xml);

inline constexpr int kMaxReplyDepth = 64;

}  // namespace server
