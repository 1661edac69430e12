/*
 * Builds RegistryValue data in the byte layouts of the registry's types and reads it back. Strings
 * are little-endian UTF-16 code units followed by one zero unit. A multi-string is its texts, each
 * so ended, plus one more zero unit. Dwords and qwords are four and eight little-endian bytes. The
 * As... readers check the type, and for numbers the size, and give nothing on a mismatch.
 */
#include "platform/registry_value.h"

#include "platform/text.h"

namespace platform {
namespace {

void AppendUtf16(std::vector<uint8_t>& data, const std::string& text) {
  for (char16_t unit : Utf8ToUtf16(text)) {
    // Low byte first, as the registry stores UTF-16.
    data.push_back(static_cast<uint8_t>(unit & 0xFF));
    data.push_back(static_cast<uint8_t>(unit >> 8));
  }
  data.push_back(0);
  data.push_back(0);
}

std::vector<uint8_t> LittleEndian(uint64_t value, size_t bytes) {
  std::vector<uint8_t> data(bytes);
  // Only the low `bytes` bytes of the value are kept: Dword takes four.
  for (size_t i = 0; i < bytes; ++i) data[i] = static_cast<uint8_t>(value >> (8 * i));
  return data;
}

}  // namespace

RegistryValue RegistryValue::String(const std::string& text, uint32_t type) {
  RegistryValue value{type, {}};
  AppendUtf16(value.data, text);
  return value;
}

RegistryValue RegistryValue::ExpandString(const std::string& text) {
  return String(text, kRegExpandString);
}

RegistryValue RegistryValue::Dword(uint32_t number) { return {kRegDword, LittleEndian(number, 4)}; }

RegistryValue RegistryValue::Qword(uint64_t number) { return {kRegQword, LittleEndian(number, 8)}; }

RegistryValue RegistryValue::MultiString(const std::vector<std::string>& texts) {
  RegistryValue value{kRegMultiString, {}};
  for (const std::string& text : texts) AppendUtf16(value.data, text);
  value.data.push_back(0);
  value.data.push_back(0);
  return value;
}

RegistryValue RegistryValue::Binary(std::vector<uint8_t> bytes) {
  return {kRegBinary, std::move(bytes)};
}

namespace {

std::string_view Bytes(const std::vector<uint8_t>& data) {
  return {reinterpret_cast<const char*>(data.data()), data.size()};
}

}  // namespace

std::string RegistryText(const std::vector<uint8_t>& data) { return Utf16LeText(Bytes(data)); }

std::optional<std::string> AsString(const RegistryValue& value) {
  if (value.type != kRegString && value.type != kRegExpandString) return std::nullopt;
  return RegistryText(value.data);
}

std::optional<int64_t> AsNumber(const RegistryValue& value) {
  uint64_t number = 0;
  // Up to eight bytes are gathered first; only an exact size then counts. A dword is returned
  // signed, so bytes ff ff ff ff give -1.
  for (size_t i = 0; i < value.data.size() && i < 8; ++i)
    number |= static_cast<uint64_t>(value.data[i]) << (8 * i);
  if (value.type == kRegDword && value.data.size() == 4)
    return static_cast<int32_t>(static_cast<uint32_t>(number));
  if (value.type == kRegQword && value.data.size() == 8) return static_cast<int64_t>(number);
  return std::nullopt;
}

std::optional<std::vector<std::string>> AsMultiString(const RegistryValue& value) {
  if (value.type != kRegMultiString) return std::nullopt;
  std::vector<std::string> texts;
  std::u16string current;
  for (char16_t unit : Utf16LeUnits(Bytes(value.data))) {
    // A zero unit after a text ends that text; a zero unit with no text before it ends the list,
    // and everything after it is ignored.
    if (unit != 0) {
      current += unit;
    } else if (current.empty()) {
      break;  // the empty text that ends the list
    } else {
      texts.push_back(Utf16ToUtf8(current));
      current.clear();
    }
  }
  // A last text that lacks its zero unit is still kept.
  if (!current.empty()) texts.push_back(Utf16ToUtf8(current));
  return texts;
}

}  // namespace platform
