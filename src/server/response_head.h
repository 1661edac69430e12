#pragma once
// Reading the head of an HTTP response from its header lines as libcurl hands them over: the
// final status, the Content-Length and whether a Location came. Any bytes are safe input.
#include <cstdint>
#include <optional>
#include <string_view>

namespace server {

// The head of the response being received. Fed every header line libcurl hands over; a new
// status line (after "100 Continue" or a redirect) starts afresh.
struct ResponseHead {
  bool gotStatus = false;
  long status = 0;
  std::optional<uint64_t> contentLength;  // absent when the response announced none
  bool hasLocation = false;
  bool complete = false;                  // the blank line after a final (non-1xx) head

  void Line(std::string_view line);
};

}  // namespace server
