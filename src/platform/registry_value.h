#pragma once
// A registry value: its type number and its data bytes, laid out as the desktop registry keeps
// them (texts as UTF-16LE with their terminating zeros, numbers little-endian).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum RegistryType : uint32_t {
  kRegNone = 0,
  kRegString = 1,
  kRegExpandString = 2,
  kRegBinary = 3,
  kRegDword = 4,
  kRegDwordBigEndian = 5,
  kRegMultiString = 7,
  kRegQword = 11,
};

struct RegistryValue {
  uint32_t type = kRegNone;
  std::vector<uint8_t> data;

  static RegistryValue String(const std::string& text, uint32_t type = kRegString);
  static RegistryValue ExpandString(const std::string& text);
  static RegistryValue Dword(uint32_t value);
  static RegistryValue Qword(uint64_t value);
  static RegistryValue MultiString(const std::vector<std::string>& texts);
  static RegistryValue Binary(std::vector<uint8_t> bytes);

  bool operator==(const RegistryValue&) const = default;
};

// The data read as UTF-16LE text up to its first zero character, in UTF-8.
std::string RegistryText(const std::vector<uint8_t>& data);

// A string value's text; nothing for other types.
std::optional<std::string> AsString(const RegistryValue& value);
// A 32-bit or 64-bit number value as a signed number; nothing for other types or sizes.
std::optional<int64_t> AsNumber(const RegistryValue& value);
// The texts of a multi-string value; nothing for other types.
std::optional<std::vector<std::string>> AsMultiString(const RegistryValue& value);

}  // namespace platform
