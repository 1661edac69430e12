#include "launcher/launcher_strings.h"

namespace launcher {

std::string LauncherString(unsigned id) {
  switch (id) {
#define STRING_ENTRY(number, text) \
  case number:                     \
    return text;
#include "launcher_string_table.def"
#undef STRING_ENTRY
    default:
      return {};
  }
}

}  // namespace launcher
