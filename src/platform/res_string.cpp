#include "platform/res_string.h"

#include <unordered_map>

namespace platform {

const std::string& StringTableText(unsigned id) {
  static const std::unordered_map<unsigned, std::string> table = {
#define STRING_ENTRY(id, text) {id, text},
#include "string_table.def"
#undef STRING_ENTRY
  };
  static const std::string empty;
  auto it = table.find(id);
  return it == table.end() ? empty : it->second;
}

}  // namespace platform
