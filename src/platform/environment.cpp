/*
 * Expands %NAME% references in text from the process environment. Each name is tried first through
 * getenv and then by a scan of environ that ignores ASCII case. References to unset names, and a
 * trailing lone '%', are copied through unchanged.
 */
#include "platform/environment.h"

#include <cstdlib>
#include <optional>

#include "platform/text.h"

extern char** environ;

namespace platform {
namespace {

// An empty name, as in "%%", never matches, so the pair is kept as written.
std::optional<std::string> Lookup(const std::string& name) {
  if (name.empty()) return std::nullopt;
  if (const char* value = std::getenv(name.c_str())) return std::string(value);
  // The case-blind scan runs only when the exact lookup fails, and the first matching entry wins.
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view pair(*entry);
    size_t equals = pair.find('=');
    if (equals != std::string_view::npos && EqualsNoCase(pair.substr(0, equals), name))
      return std::string(pair.substr(equals + 1));
  }
  return std::nullopt;
}

}  // namespace

std::string ExpandEnvironmentReferences(std::string_view text) {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t open = text.find('%', pos);
    size_t close = open == std::string_view::npos ? open : text.find('%', open + 1);
    // A '%' with no closing partner ends the loop, and the remainder, that '%' included, is
    // appended after it.
    if (close == std::string_view::npos) break;
    out.append(text.substr(pos, open - pos));
    // Example: with HOME=/h, "%HOME%/x" gives "/h/x". With A unset, "%A%B%" keeps "%A%" and then
    // copies "B%" as the tail.
    auto value = Lookup(std::string(text.substr(open + 1, close - open - 1)));
    out += value ? *value : std::string(text.substr(open, close - open + 1));
    pos = close + 1;
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace platform
