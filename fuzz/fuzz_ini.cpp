// The INI reader over any text, with section and key names taken from the input's first line.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t newline = input.find('\n');
  std::string_view names = input.substr(0, newline);
  std::string_view text = newline == std::string_view::npos ? "" : input.substr(newline + 1);
  size_t bar = names.find('|');
  std::string_view section = names.substr(0, bar);
  std::string_view key = bar == std::string_view::npos ? "" : names.substr(bar + 1);
  platform::FindIniValue(text, section, key);
  return 0;
}
