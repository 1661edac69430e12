// The ".reg" reader: any input parses (completely or up to a line) without crashing, and what
// the writer makes of the result reads back completely to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/registry_hive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using platform::RegistryHive;
  using platform::RegistryRoot;
  auto parsed = RegistryHive::Parse(std::string_view(reinterpret_cast<const char*>(data), size),
                                    RegistryRoot::CurrentUser);
  std::string text = parsed.hive.Serialize(RegistryRoot::CurrentUser);
  auto again = RegistryHive::Parse(text, RegistryRoot::CurrentUser);
  if (!again.complete || again.hive.Serialize(RegistryRoot::CurrentUser) != text) std::abort();
  return 0;
}
