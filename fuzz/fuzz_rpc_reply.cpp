// The reply reader and the parsers of channels, topics and offers over any bytes: a value or
// None, never a crash, whatever the server sends.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "server/reply_parsers.h"
#include "server/rpc_xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace server;
  RpcValue value = ReadResponse(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const RpcValue& element : value.Items()) {
    if (element.Type() != RpcType::Struct) continue;
    model::Channel channel = ParseChannel(element);
    ParseOffer(RpcValue(element));
    ParseTopic(element, channel);
  }
  return 0;
}
