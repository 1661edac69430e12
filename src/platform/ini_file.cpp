/*
 * Looks up one INI value. ReadIniValue reads at most 4 MiB of the file, converts it to UTF-8 when
 * it begins with a byte-order mark, and passes the text to FindIniValue, which scans line by line
 * for the first matching section and key.
 */
#include "platform/ini_file.h"

#include <algorithm>

#include "platform/file_text.h"
#include "platform/text.h"

namespace platform {
namespace {

// INI files are small; a larger file is read up to this size.
constexpr size_t kMaxIniBytes = 4 << 20;

// A UTF-8 byte-order mark is dropped. A UTF-16LE mark makes the remaining bytes decode as 16-bit
// little-endian units. Any other text is taken as UTF-8 unchanged.
std::string ToUtf8(std::string text) {
  if (text.starts_with("\xEF\xBB\xBF")) return text.substr(3);
  if (!text.starts_with("\xFF\xFE")) return text;
  return Utf16ToUtf8(Utf16LeUnits(std::string_view(text).substr(2)));
}

// Only a matching pair of the same quote kind is removed: 'a' gives a, while "a' is kept as it is.
std::string Unquoted(std::string value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

}  // namespace

std::string FindIniValue(std::string_view text, std::string_view section, std::string_view key) {
  std::string wantedSection = Trim(section), wantedKey = Trim(key);
  bool inSection = false, seenSection = false;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = std::min(text.find('\n', pos), text.size());
    std::string line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (!line.empty() && line[0] == '[') {
      // Only the first section of a name counts.
      if (inSection) return {};
      // Without a ']', the rest of the line is taken as the name.
      size_t close = line.find(']');
      std::string name = Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      // Names compare trimmed and without ASCII case. Example: "[ Main ]" matches the section
      // "main".
      inSection = !seenSection && EqualsNoCase(name, wantedSection);
      seenSection = seenSection || inSection;
      continue;
    }
    if (!inSection) continue;
    size_t equals = line.find('=');
    // Lines without '=' are skipped, and the first matching key in the section wins.
    if (equals == std::string::npos || !EqualsNoCase(Trim(line.substr(0, equals)), wantedKey))
      continue;
    // The value is trimmed, then one pair of quotes is removed, then it is cut to
    // kMaxIniValueCharacters.
    return FirstCharacters(Unquoted(Trim(line.substr(equals + 1))), kMaxIniValueCharacters);
  }
  return {};
}

std::string ReadIniValue(const std::string& path, std::string_view section, std::string_view key) {
  // A missing or unreadable file gives the same "" as a missing key.
  auto text = ReadFilePrefix(path, kMaxIniBytes);
  if (!text) return {};
  return FindIniValue(ToUtf8(std::move(*text)), section, key);
}

}  // namespace platform
