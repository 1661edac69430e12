#pragma once
// printf-style formatting into std::string. std::string arguments are passed as their C text, so
// callers write Format("... '%s' ...", name) with the format texts the system uses verbatim.
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>

namespace platform {
namespace format_detail {

inline const char* Arg(const std::string& text) { return text.c_str(); }
inline const char* Arg(const char* text) { return text; }
template <typename T>
  requires std::is_arithmetic_v<T>
T Arg(T value) {
  return value;
}

}  // namespace format_detail

template <typename... Args>
std::string Format(const char* format, const Args&... args) {
  if constexpr (sizeof...(args) == 0) {
    return format;
  } else {
    char small[256];
    int length = std::snprintf(small, sizeof small, format, format_detail::Arg(args)...);
    if (length < 0) return {};
    if (static_cast<size_t>(length) < sizeof small) return std::string(small, length);
    std::string out(static_cast<size_t>(length), '\0');
    std::snprintf(out.data(), out.size() + 1, format, format_detail::Arg(args)...);
    return out;
  }
}

}  // namespace platform
