/*
 * Feeds response header lines one at a time into ResponseHead and checks the status,
 * Content-Length and completeness it ends with. A later status line, after a 100 or a redirect,
 * starts the head again. Leading zeros are accepted, a length too large for 64 bits saturates at
 * UINT64_MAX, and a malformed or negative length leaves the length unset.
 */
#include "server/http_head.h"

#include <gtest/gtest.h>

namespace server {
namespace {

TEST(ResponseHead, ReadsTheFinalStatusAndLength) {
  struct Case {
    std::vector<std::string> lines;
    long status;
    std::optional<uint64_t> length;
    bool complete;
  } cases[] = {
      {{"HTTP/1.1 200 OK\r\n", "Content-Length: 512000\r\n", "\r\n"}, 200, 512000, true},
      {{"HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 404 Not Found\r\n", "content-length: 9\r\n", "\r\n"},
       404, 9, true},
      {{"HTTP/1.1 302 Found\r\n", "Content-Length: 5\r\n", "\r\n", "HTTP/1.1 200 OK\r\n"}, 200, std::nullopt, false},
      {{"HTTP/1.1 200 OK\r\n", "Content-Length: 000512000\r\n", "\r\n"}, 200, 512000, true},
      {{"HTTP/1.1 200 OK\r\n", "Content-Length: 0\r\n", "\r\n"}, 200, 0, true},
      {{"HTTP/1.1 200 OK\r\n", "Content-Length: 99999999999999999999\r\n"}, 200, UINT64_MAX, false},
      {{"HTTP/1.1 200 OK\r\n", "Content-Length: 12x\r\n", "Content-Length: -1\r\n"}, 200, std::nullopt, false},
  };
  for (const Case& c : cases) {
    ResponseHead head;
    for (const std::string& line : c.lines) head.Line(line);
    SCOPED_TRACE(c.lines.back());
    EXPECT_EQ(head.status, c.status);
    EXPECT_EQ(head.contentLength, c.length);
    EXPECT_EQ(head.complete, c.complete);
  }
}

}  // namespace
}  // namespace server
