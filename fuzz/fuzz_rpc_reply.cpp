// The reply reader and the parsers of channels, topics and offers over any bytes: a value or
// None, never a crash, whatever the server sends. The one-pass reader of plain offer replies
// either declines or gives exactly the offers the general reader gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "server/plain_offers.h"
#include "server/reply_parsers.h"
#include "server/rpc_xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace server;
  std::string_view xml(reinterpret_cast<const char*>(data), size);
  RpcValue value = ReadResponse(xml);
  if (std::optional<model::MessageList> plain = ReadPlainOffers(xml, "VESK", "2026-12-12", 5)) {
    model::MessageList general = OffersFromReply(value, "VESK", "2026-12-12", 5);
    if (plain->index != general.index || plain->messages.size() != general.messages.size())
      std::abort();
    for (size_t i = 0; i < general.messages.size(); ++i) {
      const model::Message &a = plain->messages[i], &b = general.messages[i];
      if (a.id != b.id || a.params != b.params || a.deleted != b.deleted || a.dirty != b.dirty ||
          a.unread != b.unread || a.msgorder != b.msgorder)
        std::abort();
    }
  }
  for (const RpcValue& element : value.Items()) {
    if (element.Type() != RpcType::Struct) continue;
    model::Channel channel = ParseChannel(element);
    ParseOffer(RpcValue(element));
    ParseTopic(element, channel);
  }
  return 0;
}
