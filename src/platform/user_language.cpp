/*
 * Reads the locale variables and LANGUAGE from the environment to name the user's message
 * language. UserMessageLanguage builds on MessagesLocaleName and applies the C-locale rule before
 * it looks at LANGUAGE.
 */
#include "platform/user_language.h"

#include <cstdlib>
#include <string_view>

namespace platform {

std::string MessagesLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* value = std::getenv(variable); value && *value) return value;
  return {};
}

std::string UserMessageLanguage() {
  std::string locale = MessagesLocaleName();
  // A program in the C locale prints its own messages, whatever LANGUAGE asks for.
  if (locale.empty() || locale == "C" || locale == "POSIX") return locale;
  const char* list = std::getenv("LANGUAGE");
  std::string_view rest = list ? list : "";
  // Empty entries are skipped: for LANGUAGE=":de:fr" the first entry is empty, the prefix up to
  // the colon is dropped, and "de" is returned.
  while (!rest.empty()) {
    size_t colon = rest.find(':');
    std::string_view entry = rest.substr(0, colon);
    if (!entry.empty()) return std::string(entry);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return locale;
}

}  // namespace platform
