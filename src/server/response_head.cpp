/*
 * Folds header lines into the head: a status line starts afresh with its code, Content-Length and
 * Location lines fill their fields, and the blank line after a non-1xx status marks the head
 * complete.
 */
#include "server/response_head.h"

#include <cstdint>
#include <string>

#include "platform/text.h"

namespace server {

void ResponseHead::Line(std::string_view line) {
  if (line.starts_with("HTTP/")) {
    *this = {};
    gotStatus = true;
    size_t space = line.find(' ');
    status = space == std::string_view::npos ? 0 : platform::ParseInt32(line.substr(space + 1));
  } else if (line.size() > 15 && platform::EqualsNoCase(line.substr(0, 15), "content-length:")) {
    std::string value = platform::Trim(line.substr(15));
    size_t digits = value.find_first_not_of('0');
    // Leading zeros are dropped so the length check below counts real digits: "007" becomes "7"
    // and "000" becomes "0"; an empty value stays empty and leaves the length unset.
    value = digits == std::string::npos ? (value.empty() ? "" : "0") : value.substr(digits);
    // More digits than a 64-bit count holds read as the largest length: too large, not absent.
    if (!value.empty() && value.find_first_not_of("0123456789") == std::string::npos)
      contentLength = value.size() > 18 ? UINT64_MAX : static_cast<uint64_t>(platform::ParseInt64(value));
  } else if (line.size() > 9 && platform::EqualsNoCase(line.substr(0, 9), "location:")) {
    hasLocation = true;
  } else if (platform::Trim(line).empty() && gotStatus && (status < 100 || status > 199)) {
    complete = true;
  }
}

}  // namespace server
