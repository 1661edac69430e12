// The version-resource reader over any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/pe_version.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::FileVersionFromResource(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
