// The WQL query reader over any text, against the test machine's files: the first line names
// the property, the rest is the query. A value or "", never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/wmi_query.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t end = text.find('\n');
  std::string_view property = text.substr(0, end);
  std::string_view query = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  static const platform::WMIQuery machine(VUMO_FUZZ_MACHINE);
  machine.Query(query, property);
  return 0;
}
