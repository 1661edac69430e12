#pragma once
// Reading values from INI files with the rules of the desktop's private-profile functions:
// "[section]" lines and "key=value" lines, section and key names compared without ASCII case
// and trimmed, the first matching section and key win, a value's surrounding white space and one
// pair of enclosing quotes are removed. Files are UTF-8 (a byte-order mark is skipped) or UTF-16LE
// with its byte-order mark.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Longest value returned, in characters; a longer value is cut.
inline constexpr size_t kMaxIniValueCharacters = 1023;

// The value of `key` in `section` of the file; "" when the file, section or key is missing.
std::string ReadIniValue(const std::string& path, std::string_view section, std::string_view key);

// The same over a file's text.
std::string FindIniValue(std::string_view text, std::string_view section, std::string_view key);

}  // namespace platform
