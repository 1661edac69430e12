// The HTTP response head reader over any header lines (split at line feeds, as libcurl hands
// them over one by one): a status, a length or none, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "server/response_head.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  server::ResponseHead head;
  while (!text.empty()) {
    size_t end = text.find('\n');
    size_t take = end == std::string_view::npos ? text.size() : end + 1;
    head.Line(text.substr(0, take));
    text.remove_prefix(take);
  }
  return 0;
}
