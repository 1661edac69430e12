#pragma once
// Reading the usual getOffersForRecords reply straight into messages: an array of structs whose
// members are all strings (typed or not). One pass over the document, without building its value
// first. Safe from any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/message.h"

namespace server {

// The offers of `xml` exactly as OffersFromReply(ReadResponse(xml), mfgr, added, now) gives
// them; nothing when the document is anything but that plain shape (a fault, another type, a
// nested value, an element out of place, XML that is not well formed), which the caller then
// reads as any reply.
std::optional<model::MessageList> ReadPlainOffers(std::string_view xml, const std::string& mfgr,
                                                  const std::string& added, int64_t now);

}  // namespace server
