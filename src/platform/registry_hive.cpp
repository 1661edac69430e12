#include "platform/registry_hive.h"

#include <algorithm>
#include <cstdio>

#include "platform/text.h"

namespace platform {
namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kOldHeader = "REGEDIT4";
constexpr size_t kWrapColumn = 76;

// True when `path` is `ancestor` or lies below it.
bool IsAtOrBelow(std::string_view path, std::string_view ancestor) {
  if (ancestor.empty()) return true;
  return StartsWithNoCase(path, ancestor) &&
         (path.size() == ancestor.size() || path[ancestor.size()] == '\\');
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads physical lines, joining lines that end in a backslash inside hex data.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}

  bool Next(std::string& line) {
    if (pos_ >= text_.size()) return false;
    size_t end = std::min(text_.find('\n', pos_), text_.size());
    line.assign(text_.substr(pos_, end - pos_));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    pos_ = end + 1;
    ++number_;
    return true;
  }
  int Number() const { return number_; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
  int number_ = 0;
};

// A quoted text starting at text[pos] == '"', with \\ and \" escapes; advances past the closing
// quote. Nothing when the quote is not closed.
std::optional<std::string> ReadQuoted(std::string_view text, size_t& pos) {
  std::string out;
  for (size_t i = pos + 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      pos = i + 1;
      return out;
    }
    if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == '"')) c = text[++i];
    out += c;
  }
  return std::nullopt;
}

std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + '"';
}

std::optional<std::vector<uint8_t>> ParseHexBytes(std::string_view text) {
  std::vector<uint8_t> bytes;
  std::string compact;
  for (char c : text)
    if (c != ' ' && c != '\t') compact += c;
  if (compact.empty()) return bytes;
  size_t pos = 0;
  for (;;) {
    if (pos + 2 > compact.size()) return std::nullopt;
    int high = HexDigit(compact[pos]), low = HexDigit(compact[pos + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    pos += 2;
    if (pos == compact.size()) return bytes;
    if (compact[pos++] != ',' || pos == compact.size()) return std::nullopt;
  }
}

struct ParsedData {
  bool remove = false;
  RegistryValue value;
};

// The data after "=": a quoted string, dword:, hex: or hex(N):, or "-" to delete. Hex data may
// continue over lines ending in a backslash; `more` supplies them.
template <typename More>
std::optional<ParsedData> ParseData(std::string data, More more, std::string& error) {
  data = Trim(data);
  if (data == "-") return ParsedData{true, {}};
  if (!data.empty() && data[0] == '"') {
    size_t pos = 0;
    auto text = ReadQuoted(data, pos);
    if (!text || pos != data.size()) {
      error = "unterminated or malformed string";
      return std::nullopt;
    }
    return ParsedData{false, RegistryValue::String(*text)};
  }
  if (StartsWithNoCase(data, "dword:")) {
    std::string digits = data.substr(6);
    if (digits.empty() || digits.size() > 8 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return HexDigit(c) >= 0; })) {
      error = "invalid dword";
      return std::nullopt;
    }
    return ParsedData{false, RegistryValue::Dword(static_cast<uint32_t>(std::stoul(digits, nullptr, 16)))};
  }
  uint32_t type = kRegBinary;
  size_t colon = data.find(':');
  std::string kind = colon == std::string::npos ? "" : ToLowerAscii(data.substr(0, colon));
  if (kind.size() > 5 && kind.starts_with("hex(") && kind.back() == ')' && kind.size() <= 13) {
    std::string number = kind.substr(4, kind.size() - 5);
    if (!std::all_of(number.begin(), number.end(), [](char c) { return HexDigit(c) >= 0; })) {
      error = "invalid value type";
      return std::nullopt;
    }
    type = static_cast<uint32_t>(std::stoul(number, nullptr, 16));
  } else if (kind != "hex") {
    error = "unknown value data";
    return std::nullopt;
  }
  std::string hex = data.substr(colon + 1);
  while (!hex.empty() && hex.back() == '\\') {
    hex.pop_back();
    std::string next;
    if (!more(next)) break;
    hex += Trim(next);
  }
  auto bytes = ParseHexBytes(hex);
  if (!bytes) {
    error = "invalid hex data";
    return std::nullopt;
  }
  return ParsedData{false, RegistryValue{type, std::move(*bytes)}};
}

// A string value that a quoted text can carry unchanged: terminated once, no zero inside, no
// line breaks, and valid text.
bool IsPlainString(const RegistryValue& value) {
  if (value.type != kRegString || value.data.size() < 2 || value.data.size() % 2 != 0)
    return false;
  std::string text = RegistryText(value.data);
  if (text.find_first_of("\r\n") != std::string::npos) return false;
  return RegistryValue::String(text) == value;
}

void AppendHex(std::string& line, std::string& out, const std::vector<uint8_t>& data) {
  static const char* digits = "0123456789abcdef";
  for (size_t i = 0; i < data.size(); ++i) {
    line += digits[data[i] >> 4];
    line += digits[data[i] & 0xF];
    if (i + 1 == data.size()) break;
    line += ',';
    if (line.size() >= kWrapColumn) {
      out += line + "\\\n";
      line = "  ";
    }
  }
}

std::string SerializeValue(const std::string& name, const RegistryValue& value) {
  std::string line = name.empty() ? "@=" : Quote(name) + "=";
  if (IsPlainString(value)) return line + Quote(RegistryText(value.data)) + "\n";
  if (value.type == kRegDword && value.data.size() == 4) {
    char text[16];
    std::snprintf(text, sizeof text, "dword:%08x", static_cast<uint32_t>(*AsNumber(value)));
    return line + text + "\n";
  }
  if (value.type == kRegBinary) {
    line += "hex:";
  } else {
    char kind[24];
    std::snprintf(kind, sizeof kind, "hex(%x):", value.type);
    line += kind;
  }
  std::string out;
  AppendHex(line, out, value.data);
  return out + line + "\n";
}

}  // namespace

const char* RootName(RegistryRoot root) {
  return root == RegistryRoot::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

std::string NormalizeKeyPath(std::string_view path) {
  std::string out;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t end = std::min(path.find('\\', pos), path.size());
    if (end > pos) {
      if (!out.empty()) out += '\\';
      out.append(path.substr(pos, end - pos));
    }
    pos = end + 1;
  }
  return out;
}

RegistryHive::ParseResult RegistryHive::Parse(std::string_view text, RegistryRoot root) {
  ParseResult result;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  LineReader lines(text);
  std::string line;
  Key* current = nullptr;
  std::string rootName = RootName(root);
  auto fail = [&](const std::string& why) {
    result.complete = false;
    result.errorLine = lines.Number();
    result.error = why;
    return result;
  };
  while (lines.Next(line)) {
    std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == ';') continue;
    if (lines.Number() == 1 && (trimmed == kHeader || trimmed == kOldHeader)) continue;
    if (trimmed[0] == '[') {
      if (trimmed.back() != ']') return fail("key line without closing bracket");
      bool remove = trimmed.size() > 1 && trimmed[1] == '-';
      std::string_view name(trimmed);
      name = name.substr(remove ? 2 : 1, name.size() - (remove ? 3 : 2));
      if (!IsAtOrBelow(name, rootName)) return fail("key outside " + rootName);
      std::string path = NormalizeKeyPath(name.substr(rootName.size()));
      if (remove) {
        result.hive.DeleteKey(path);
        current = nullptr;
        continue;
      }
      result.hive.CreateKey(path);
      current = result.hive.FindKey(path);
      continue;
    }
    if (!current) return fail("value outside a key");
    std::string name;
    size_t pos = 0;
    if (trimmed[0] == '@') {
      pos = 1;
    } else if (trimmed[0] == '"') {
      auto quoted = ReadQuoted(trimmed, pos);
      if (!quoted) return fail("unterminated value name");
      name = *quoted;
    } else {
      return fail("line is neither a key nor a value");
    }
    while (pos < trimmed.size() && (trimmed[pos] == ' ' || trimmed[pos] == '\t')) ++pos;
    if (pos >= trimmed.size() || trimmed[pos] != '=') return fail("value without '='");
    std::string error;
    auto data = ParseData(trimmed.substr(pos + 1), [&](std::string& next) { return lines.Next(next); },
                          error);
    if (!data) return fail(error);
    std::string keyPath = current->path;
    if (data->remove)
      result.hive.DeleteValue(keyPath, name);
    else
      result.hive.SetValue(keyPath, name, std::move(data->value));
    current = result.hive.FindKey(keyPath);
  }
  return result;
}

std::string RegistryHive::Serialize(RegistryRoot root) const {
  std::string out = std::string(kHeader) + "\n\n";
  for (const Key& key : keys_) {
    out += "[" + std::string(RootName(root)) + (key.path.empty() ? "" : "\\" + key.path) + "]\n";
    for (const auto& [name, value] : key.values) out += SerializeValue(name, value);
    out += "\n";
  }
  return out;
}

RegistryHive::Key* RegistryHive::FindKey(std::string_view path) {
  std::string normal = NormalizeKeyPath(path);
  for (Key& key : keys_)
    if (EqualsNoCase(key.path, normal)) return &key;
  return nullptr;
}

const RegistryHive::Key* RegistryHive::FindKey(std::string_view path) const {
  return const_cast<RegistryHive*>(this)->FindKey(path);
}

bool RegistryHive::HasKey(std::string_view path) const {
  std::string normal = NormalizeKeyPath(path);
  if (normal.empty() || EqualsNoCase(normal, "SOFTWARE")) return true;
  return std::any_of(keys_.begin(), keys_.end(),
                     [&](const Key& key) { return IsAtOrBelow(key.path, normal); });
}

const RegistryValue* RegistryHive::FindValue(std::string_view path, std::string_view name) const {
  const Key* key = FindKey(path);
  if (!key) return nullptr;
  for (const auto& [valueName, value] : key->values)
    if (EqualsNoCase(valueName, name)) return &value;
  return nullptr;
}

std::vector<std::string> RegistryHive::ValueNames(std::string_view path) const {
  std::vector<std::string> names;
  if (const Key* key = FindKey(path))
    for (const auto& entry : key->values) names.push_back(entry.first);
  return names;
}

void RegistryHive::CreateKey(std::string_view path) {
  if (!FindKey(path)) keys_.push_back(Key{NormalizeKeyPath(path), {}});
}

void RegistryHive::SetValue(std::string_view path, std::string_view name, RegistryValue value) {
  CreateKey(path);
  Key* key = FindKey(path);
  for (auto& entry : key->values) {
    if (EqualsNoCase(entry.first, name)) {
      entry.second = std::move(value);
      return;
    }
  }
  key->values.emplace_back(std::string(name), std::move(value));
}

bool RegistryHive::DeleteValue(std::string_view path, std::string_view name) {
  Key* key = FindKey(path);
  if (!key) return false;
  return std::erase_if(key->values, [&](const auto& entry) { return EqualsNoCase(entry.first, name); }) > 0;
}

bool RegistryHive::DeleteKey(std::string_view path) {
  std::string normal = NormalizeKeyPath(path);
  if (normal.empty()) return false;
  return std::erase_if(keys_, [&](const Key& key) { return IsAtOrBelow(key.path, normal); }) > 0;
}

}  // namespace platform
