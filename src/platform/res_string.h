#pragma once
// The program's string table: every user-visible text by numeric id, compiled in from
// resources/string_table.def. Safe from any thread.
#include <string>

#include "platform/text_format.h"

namespace platform {

// The raw table text of `id`; "" when the table has no such entry.
const std::string& StringTableText(unsigned id);

// The text of `id`. A non-empty text containing "%" is a printf-style format filled with `args`;
// any other text is returned as it stands and the arguments are ignored.
template <typename... Args>
std::string ResString(unsigned id, const Args&... args) {
  const std::string& text = StringTableText(id);
  if (sizeof...(args) == 0 || text.find('%') == std::string::npos) return text;
  return Format(text.c_str(), args...);
}

}  // namespace platform
