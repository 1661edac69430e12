/*
 * Parses the text of a registry export into a RegistryHive and writes a hive back as such text.
 * Parse takes physical lines from LineReader and hands the value parsers a callback, so hex data
 * ending in a backslash can pull in its continuation lines. Key lines choose the current Key
 * through KeyOf, and value lines are stored in it with SetIn or removed with DeleteIn. Each Key
 * keeps its values in a vector beside a map from ASCII-lowered name to vector position, and the
 * hive does the same for keys, so every change must keep each vector and its map in step.
 * Serialize walks keys and values in stored order, writing plain strings quoted, four-byte dwords
 * as dword: and all else as wrapped hex.
 */
#include "platform/registry_hive.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <optional>

#include "platform/text.h"

namespace platform {
namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kOldHeader = "REGEDIT4";
constexpr size_t kWrapColumn = 76;

// True when `path` is `ancestor` or lies below it.
bool IsAtOrBelow(std::string_view path, std::string_view ancestor) {
  // An empty ancestor is the root, which holds every path. The check after the prefix keeps
  // "SOFTWARE\Foo" from matching "SOFTWARE\FooBar": the character after the prefix must be the end
  // or a backslash.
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

std::string_view TrimBlanks(std::string_view text) {
  const char* space = " \t\r\n\v\f";
  size_t first = text.find_first_not_of(space);
  // An all-blank text returns here, so find_last_not_of below cannot give npos.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// Hands out the physical lines of a text as views into it, without their line ends.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}

  // The last line needs no line end, because end falls back to the text's size; a text ending in
  // '\n' yields no empty line after it, since pos_ then equals the size. The '\r' strip lets CRLF
  // files read the same.
  bool Next(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    size_t end = std::min(text_.find('\n', pos_), text_.size());
    line = text_.substr(pos_, end - pos_);
    if (line.ends_with('\r')) line.remove_suffix(1);
    pos_ = end + 1;
    // Counts every line handed out, including continuation lines pulled by hex data, so Number()
    // is the last line consumed.
    ++number_;
    return true;
  }
  int Number() const { return number_; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
  int number_ = 0;
};

// Sets `error` and gives nothing: the failure of one of the parse steps below.
std::nullopt_t Invalid(std::string& error, std::string why) {
  error = std::move(why);
  return std::nullopt;
}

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

// One to eight hex digits as a number.
std::optional<uint32_t> HexNumber(std::string_view digits) {
  // At most eight digits keep the value within 32 bits, so number * 16 cannot overflow: "ffffffff"
  // gives 4294967295, and nine digits are refused.
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  uint32_t number = 0;
  for (char c : digits) {
    int digit = HexDigit(c);
    if (digit < 0) return std::nullopt;
    number = number * 16 + static_cast<uint32_t>(digit);
  }
  return number;
}

// Comma-separated byte pairs; blanks anywhere are ignored, as an export's wrapping adds them.
std::optional<std::vector<uint8_t>> ParseHexBytes(std::string_view text) {
  // Blanks are dropped first, so the two-blank indent of wrapped lines vanishes before the pairs
  // are read.
  std::string compact;
  compact.reserve(text.size());
  for (char c : text)
    if (c != ' ' && c != '\t') compact += c;
  std::vector<uint8_t> bytes;
  // "hex:" with nothing after it is valid and gives zero bytes.
  if (compact.empty()) return bytes;
  bytes.reserve(compact.size() / 3 + 1);
  // Each step takes exactly two digits, then needs a comma with more text after it: "0a,ff" gives
  // {10, 255}, while "0a," (trailing comma), "a" (one digit) and "0a0b" (no comma) all fail.
  for (size_t pos = 0;;) {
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

// The type of "hex:" (binary) or "hex(N):" data; nothing for anything else.
std::optional<uint32_t> HexType(std::string_view kind) {
  if (EqualsNoCase(kind, "hex")) return kRegBinary;
  // At least one digit is needed inside the parentheses, hence six characters at minimum, as in
  // "hex(7)". N is read as hex digits: "hex(b)" gives type 11.
  if (kind.size() < 6 || !StartsWithNoCase(kind, "hex(") || !kind.ends_with(')'))
    return std::nullopt;
  return HexNumber(kind.substr(4, kind.size() - 5));
}

// Hex data after its "hex...:" prefix. It may continue over lines ending in a backslash, which
// `more` supplies.
template <typename More>
std::optional<ParsedData> ParseHexData(uint32_t type, std::string_view first, More more,
                                       std::string& error) {
  std::string hex(first);
  // A trailing backslash means the data goes on: it is dropped and the next line is appended,
  // trimmed. Continuation lines are taken as hex whatever they hold. If the text ends first, what
  // was gathered is parsed as it stands.
  while (hex.ends_with('\\')) {
    hex.pop_back();
    std::string_view next;
    if (!more(next)) break;
    hex += TrimBlanks(next);
  }
  auto bytes = ParseHexBytes(hex);
  if (!bytes) return Invalid(error, "invalid hex data");
  return ParsedData{false, RegistryValue{type, std::move(*bytes)}};
}

// The data after "=": a quoted string, dword:, hex: or hex(N):, or "-" to delete.
template <typename More>
std::optional<ParsedData> ParseData(std::string_view data, More more, std::string& error) {
  data = TrimBlanks(data);
  // A lone "-" asks for the value to be removed from the current key.
  if (data == "-") return ParsedData{true, {}};
  if (data.starts_with('"')) {
    size_t pos = 0;
    auto text = ReadQuoted(data, pos);
    // The closing quote must end the data; any text after it makes the line invalid.
    if (!text || pos != data.size()) return Invalid(error, "unterminated or malformed string");
    return ParsedData{false, RegistryValue::String(*text)};
  }
  if (StartsWithNoCase(data, "dword:")) {
    // One to eight hex digits: "dword:0000002a" gives 42.
    auto number = HexNumber(data.substr(6));
    if (!number) return Invalid(error, "invalid dword");
    return ParsedData{false, RegistryValue::Dword(*number)};
  }
  // Everything else must be "hex" or "hex(N)" before the first colon, with comma-separated byte
  // pairs after it.
  size_t colon = data.find(':');
  if (colon == std::string_view::npos) return Invalid(error, "unknown value data");
  std::string_view kind = data.substr(0, colon);
  auto type = HexType(kind);
  if (!type) return Invalid(error, "unknown value data");
  return ParseHexData(*type, data.substr(colon + 1), more, error);
}

struct KeyLine {
  bool remove = false;
  std::string path;  // normalized, below the root
};

// A "[root\path]" line, or "[-root\path]" to delete the key.
std::optional<KeyLine> ParseKeyLine(std::string_view line, std::string_view rootName,
                                    std::string& error) {
  if (!line.ends_with(']')) return Invalid(error, "key line without closing bracket");
  // Cuts off the brackets and any '-' after '[': "[-HKEY_CURRENT_USER\X]" gives the name
  // "HKEY_CURRENT_USER\X" with remove set. The root name is then matched without case and cut off,
  // and the rest is normalized.
  bool remove = line.size() > 1 && line[1] == '-';
  std::string_view name = line.substr(remove ? 2 : 1, line.size() - (remove ? 3 : 2));
  if (!IsAtOrBelow(name, rootName)) return Invalid(error, "key outside " + std::string(rootName));
  return KeyLine{remove, NormalizeKeyPath(name.substr(rootName.size()))};
}

struct ValueLine {
  std::string name;  // "" for "@"
  ParsedData data;
};

// A `"name"=data` or `@=data` line.
template <typename More>
std::optional<ValueLine> ParseValueLine(std::string_view line, More more, std::string& error) {
  ValueLine out;
  // The caller never passes an empty line. "@" leaves the name empty with pos just past it; a
  // quoted name moves pos past its closing quote. Blanks may stand before '='.
  size_t pos = 1;
  if (line[0] == '"') {
    pos = 0;
    auto quoted = ReadQuoted(line, pos);
    if (!quoted) return Invalid(error, "unterminated value name");
    out.name = std::move(*quoted);
  } else if (line[0] != '@') {
    return Invalid(error, "line is neither a key nor a value");
  }
  pos = line.find_first_not_of(" \t", pos);
  if (pos == std::string_view::npos || line[pos] != '=') return Invalid(error, "value without '='");
  auto data = ParseData(line.substr(pos + 1), more, error);
  if (!data) return std::nullopt;
  out.data = std::move(*data);
  return out;
}

// A string value that a quoted text can carry unchanged: terminated once, no zero inside, no
// line breaks, and valid text.
bool IsPlainString(const RegistryValue& value) {
  // Stored strings are whole UTF-16 units ending in one zero unit. The value counts as plain only
  // when encoding its decoded text again gives the same bytes, which rules out inner zeros, a
  // missing terminator and units that do not decode back unchanged. Line breaks are refused
  // because one quoted line cannot hold them.
  if (value.type != kRegString || value.data.size() < 2 || value.data.size() % 2 != 0)
    return false;
  std::string text = RegistryText(value.data);
  if (text.find_first_of("\r\n") != std::string::npos) return false;
  return RegistryValue::String(text) == value;
}

// Bytes go to `line` as "xx," pairs. Once `line` reaches the wrap column after a comma, it moves
// to `out` with a trailing backslash, and a new line starts with a two-blank indent, which
// ParseHexBytes drops again. The last byte has no comma, and the caller appends whatever remains
// in `line`.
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
  // AsNumber gives a dword signed; the cast back to uint32_t restores its bits, so -1 prints as
  // ffffffff.
  if (value.type == kRegDword && value.data.size() == 4) {
    char text[16];
    std::snprintf(text, sizeof text, "dword:%08x", static_cast<uint32_t>(*AsNumber(value)));
    return line + text + "\n";
  }
  if (value.type == kRegBinary) {
    line += "hex:";
  } else {
    // Every other type, including strings that cannot be quoted, is written as hex(N) with N in
    // hex, the form HexType reads back.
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
  // The loop runs once past the last backslash so the final component is taken. Empty components
  // from leading, doubled or trailing backslashes are skipped, and case is kept.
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
  auto more = [&](std::string_view& next) { return lines.Next(next); };
  // A key line that deletes leaves no current key, so a value line after it, before the next key
  // line, stops parsing.
  Key* current = nullptr;  // stays valid: no key is added while its values are read
  std::string error;
  for (std::string_view line; lines.Next(line);) {
    line = TrimBlanks(line);
    if (line.empty() || line[0] == ';') continue;
    // The header is skipped only as the first line; anywhere else it is neither a key nor a value
    // line and stops parsing.
    if (lines.Number() == 1 && (line == kHeader || line == kOldHeader)) continue;
    if (line[0] == '[') {
      auto key = ParseKeyLine(line, RootName(root), error);
      if (!key) break;
      if (key->remove) {
        result.hive.DeleteKey(key->path);
        current = nullptr;
      } else {
        current = &result.hive.KeyOf(std::move(key->path));
      }
      continue;
    }
    if (!current) {
      error = "value outside a key";
      break;
    }
    // `more` lets hex data consume continuation lines, so after a failure errorLine may name one
    // of those lines.
    auto value = ParseValueLine(line, more, error);
    if (!value) break;
    // Removing a value the key does not hold is not an error.
    if (value->data.remove)
      DeleteIn(*current, value->name);
    else
      SetIn(*current, value->name, std::move(value->data.value));
  }
  // On failure the hive keeps every line read before the bad one.
  if (!error.empty()) {
    result.complete = false;
    result.errorLine = lines.Number();
    result.error = std::move(error);
  }
  return result;
}

std::string RegistryHive::Serialize(RegistryRoot root) const {
  // Every key gets a bracket line even when it has no values, so empty keys survive a write and
  // read. The root key, path "", is written as the bare root name.
  std::string out = std::string(kHeader) + "\n\n";
  for (const Key& key : keys_) {
    out += "[" + std::string(RootName(root)) + (key.path.empty() ? "" : "\\" + key.path) + "]\n";
    for (const auto& [name, value] : key.values) out += SerializeValue(name, value);
    out += "\n";
  }
  return out;
}

RegistryHive::Key* RegistryHive::FindKey(std::string_view path) {
  // Both normalizing and lowering the path let "software\\x\\" find a key stored as "SOFTWARE\X".
  auto found = keyIndex_.find(ToLowerAscii(NormalizeKeyPath(path)));
  return found == keyIndex_.end() ? nullptr : &keys_[found->second];
}

const RegistryHive::Key* RegistryHive::FindKey(std::string_view path) const {
  return const_cast<RegistryHive*>(this)->FindKey(path);
}

RegistryHive::Key& RegistryHive::KeyOf(std::string normalPath) {
  // A new folded path is given the next position; an existing key keeps the case it was first
  // given. Growing keys_ can move every Key, so pointers into it do not outlive an added key.
  auto [entry, added] = keyIndex_.try_emplace(ToLowerAscii(normalPath), keys_.size());
  if (added) keys_.push_back(Key{std::move(normalPath), {}, {}});
  return keys_[entry->second];
}

void RegistryHive::SetIn(Key& key, std::string_view name, RegistryValue value) {
  // Replacing a value keeps the name's first case and its position in the key.
  auto [entry, added] = key.index.try_emplace(ToLowerAscii(name), key.values.size());
  if (added)
    key.values.emplace_back(std::string(name), std::move(value));
  else
    key.values[entry->second].second = std::move(value);
}

// Deleting shifts the later values down, as erasing from the vector does anyway.
bool RegistryHive::DeleteIn(Key& key, std::string_view name) {
  auto found = key.index.find(ToLowerAscii(name));
  if (found == key.index.end()) return false;
  size_t position = found->second;
  key.index.erase(found);
  // Every value after the erased one moves down one place, so each index entry above it is
  // lowered; this walks the whole index once per delete.
  key.values.erase(key.values.begin() + static_cast<std::ptrdiff_t>(position));
  for (auto& entry : key.index)
    if (entry.second > position) --entry.second;
  return true;
}

bool RegistryHive::HasKey(std::string_view path) const {
  std::string normal = NormalizeKeyPath(path);
  // True for the root, for "SOFTWARE", for a stored key, and for any path that has a stored key at
  // or below it.
  if (normal.empty() || EqualsNoCase(normal, "SOFTWARE") || FindKey(normal)) return true;
  return std::any_of(keys_.begin(), keys_.end(),
                     [&](const Key& key) { return IsAtOrBelow(key.path, normal); });
}

const RegistryValue* RegistryHive::FindValue(std::string_view path, std::string_view name) const {
  const Key* key = FindKey(path);
  if (!key) return nullptr;
  auto found = key->index.find(ToLowerAscii(name));
  return found == key->index.end() ? nullptr : &key->values[found->second].second;
}

std::vector<std::string> RegistryHive::ValueNames(std::string_view path) const {
  std::vector<std::string> names;
  if (const Key* key = FindKey(path))
    for (const auto& entry : key->values) names.push_back(entry.first);
  return names;
}

void RegistryHive::CreateKey(std::string_view path) { KeyOf(NormalizeKeyPath(path)); }

void RegistryHive::SetValue(std::string_view path, std::string_view name, RegistryValue value) {
  SetIn(KeyOf(NormalizeKeyPath(path)), name, std::move(value));
}

bool RegistryHive::DeleteValue(std::string_view path, std::string_view name) {
  Key* key = FindKey(path);
  return key && DeleteIn(*key, name);
}

bool RegistryHive::DeleteKey(std::string_view path) {
  std::string normal = NormalizeKeyPath(path);
  // The root cannot be deleted, and a path matching no key gives false. Erasing keys shifts the
  // later ones' positions, so keyIndex_ is rebuilt from scratch.
  if (normal.empty() ||
      std::erase_if(keys_, [&](const Key& key) { return IsAtOrBelow(key.path, normal); }) == 0)
    return false;
  keyIndex_.clear();
  for (size_t i = 0; i < keys_.size(); ++i) keyIndex_.emplace(ToLowerAscii(keys_[i].path), i);
  return true;
}

}  // namespace platform
