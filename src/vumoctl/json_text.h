#pragma once
// Building JSON text for vumoctl's --json output: strings quoted and escaped, bytes that are not
// UTF-8 replaced by U+FFFD so the output always parses.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/message.h"

namespace vumoctl {

std::string JsonString(std::string_view text);
// A time as its ISO 8601 UTC text, or null for nothing (or 0, "never").
std::string JsonTime(std::optional<int64_t> time);

// The messages as a JSON array of objects: id, channel, topic, added, unread, deleted, order,
// title and url.
std::string MessagesJson(const std::vector<store::Message>& messages);

}  // namespace vumoctl
