#pragma once
// The program's string table: every user-visible text by name, compiled in from
// resources/string_table.def and translated through gettext (the English text is the message id).
// Safe from any thread.
//
// ResString<Text::kName>(args...) checks at compile time that the printf conversions of the
// entry's English text take exactly the arguments given, so a table text and its callers cannot
// disagree; msgfmt --check-format holds every translation to the same conversions.
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/text_format.h"

namespace platform {

enum class Text : unsigned {
#define STRING_ENTRY(id, name, text) name = id,
#include "string_table.def"
#undef STRING_ENTRY
};

namespace res_detail {

// The English text of an entry; "" for a value that names no entry.
constexpr const char* EnglishText(Text id) {
  switch (id) {
#define STRING_ENTRY(id, name, text) \
  case Text::name:                   \
    return text;
#include "string_table.def"
#undef STRING_ENTRY
  }
  return "";
}

// Every entry of the table, in table order.
inline constexpr Text kAllTexts[] = {
#define STRING_ENTRY(id, name, text) Text::name,
#include "string_table.def"
#undef STRING_ENTRY
};

// What a printf conversion takes.
enum class Slot { kSigned, kUnsigned, kDouble, kString, kInvalid };

template <typename T>
constexpr Slot SlotOf() {
  using U = std::remove_cvref_t<std::decay_t<T>>;
  if constexpr (std::is_same_v<U, std::string> || std::is_same_v<U, const char*> ||
                std::is_same_v<U, char*>)
    return Slot::kString;
  else if constexpr (std::is_same_v<U, bool> || std::is_same_v<U, char>)
    return Slot::kInvalid;
  else if constexpr (std::is_floating_point_v<U>)
    return Slot::kDouble;
  else if constexpr (std::is_integral_v<U> && std::is_signed_v<U> && sizeof(U) <= sizeof(int))
    return Slot::kSigned;
  else if constexpr (std::is_integral_v<U> && std::is_unsigned_v<U> && sizeof(U) <= sizeof(int))
    return Slot::kUnsigned;
  else
    return Slot::kInvalid;
}

// Reads the conversion after the '%' at format[i] and moves i past it: flags, width,
// precision, then d i u x X f s or a second '%' (kInvalid for anything else, which the checks
// below refuse). Returns false for "%%", which takes no argument.
constexpr bool NextConversion(std::string_view format, size_t& i, Slot& slot) {
  ++i;
  while (i < format.size() && std::string_view("-+ #0").find(format[i]) != std::string_view::npos) ++i;
  while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
  if (i < format.size() && format[i] == '.') {
    ++i;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
  }
  char c = i < format.size() ? format[i] : '\0';
  ++i;
  if (c == '%') return false;
  slot = c == 'd' || c == 'i'               ? Slot::kSigned
         : c == 'u' || c == 'x' || c == 'X' ? Slot::kUnsigned
         : c == 'f'                         ? Slot::kDouble
         : c == 's'                         ? Slot::kString
                                            : Slot::kInvalid;
  return true;
}

// True when the conversions of `format` take exactly `slots`, in order. A text without any
// conversion takes no arguments.
template <size_t N>
constexpr bool Takes(std::string_view format, const Slot (&slots)[N], size_t count) {
  size_t used = 0;
  for (size_t i = 0; i < format.size();) {
    if (format[i] != '%') {
      ++i;
      continue;
    }
    Slot slot{};
    if (!NextConversion(format, i, slot)) continue;
    if (slot == Slot::kInvalid || used == count || slots[used] != slot) return false;
    ++used;
  }
  return used == count;
}

// True when every conversion in `format` is one the table may use.
constexpr bool KnownConversions(std::string_view format) {
  for (size_t i = 0; i < format.size();) {
    Slot slot{};
    if (format[i] != '%') ++i;
    else if (NextConversion(format, i, slot) && slot == Slot::kInvalid) return false;
  }
  return true;
}

template <typename... Args>
constexpr bool TakesArguments(std::string_view format) {
  constexpr Slot slots[sizeof...(Args) + 1] = {SlotOf<Args>()..., Slot::kInvalid};
  return Takes(format, slots, sizeof...(Args));
}

}  // namespace res_detail

// The text of `id` in the user's language (its English text when there is no translation), for
// ids only known at run time; a text with conversions comes back unfilled.
std::string TableText(Text id);

// The text of `id` with its printf conversions filled from `args`, in the user's language.
template <Text id, typename... Args>
std::string ResString(const Args&... args) {
  static_assert(res_detail::TakesArguments<Args...>(res_detail::EnglishText(id)),
                "the arguments do not match the conversions of this string-table text");
  if constexpr (sizeof...(args) == 0) {
    return TableText(id);
  } else {
    // A translation whose conversions differ (a catalogue not built by this tree) is not used.
    std::string text = TableText(id);
    if (!res_detail::TakesArguments<Args...>(text)) text = res_detail::EnglishText(id);
    return Format(text.c_str(), args...);
  }
}

// The untranslated English text of a table id, "" for an id missing from the table: the lookup
// by number the table's readers outside the program (tests, tools) use.
const char* EnglishTableText(unsigned id);

}  // namespace platform
