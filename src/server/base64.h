#pragma once
#include <string>
#include <string_view>

namespace server {

// Decodes base64 text, skipping white space and any character outside the alphabet, and
// stopping at the first "=". Never reads past the text.
std::string DecodeBase64(std::string_view text);

}  // namespace server
