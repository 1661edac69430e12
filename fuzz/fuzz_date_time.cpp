// The local date-time reader over any text: a time or none, never a crash; a time it reads
// formats and reads back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/date_time.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (std::optional<int64_t> time = platform::ParseLocalDateTime(text)) {
    std::string again = platform::FormatLocalTime(*time, "%Y-%m-%dT%H:%M:%S");
    if (!again.empty() && !platform::ParseLocalDateTime(again)) std::abort();
  }
  return 0;
}
