#include "platform/res_string.h"

#include "platform/translation.h"

namespace platform {
namespace {

// Every conversion of the table is one ResString can check (a "%ld" would slip through).
#define STRING_ENTRY(id, name, text) \
  static_assert(res_detail::KnownConversions(text), "unsupported printf conversion in " #name);
#include "string_table.def"
#undef STRING_ENTRY

}  // namespace

std::string TableText(Text id) { return Translate(res_detail::EnglishText(id)); }

const char* EnglishTableText(unsigned id) { return res_detail::EnglishText(static_cast<Text>(id)); }

}  // namespace platform
