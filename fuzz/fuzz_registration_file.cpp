// The ".kelv" reader: any input parses without crashing, the same input always gives the same
// result, and outside "record" sections no section name or key holds an ASCII capital.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/registration_file.h"

namespace {

bool HasCapital(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  engine::RegistrationFile file = engine::ParseRegistrationText(text);
  engine::RegistrationFile again = engine::ParseRegistrationText(text);
  if (file.valid != again.valid || file.sections != again.sections) std::abort();
  for (const auto& [name, sections] : file.sections) {
    if (HasCapital(name)) std::abort();
    if (name == "record") continue;
    for (const auto& section : sections)
      for (const auto& pair : section)
        if (HasCapital(pair.first)) std::abort();
  }
  return 0;
}
