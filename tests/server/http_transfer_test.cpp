/*
 * Exercises the HTTP layer: the same header-parsing cases as the head parser's test, then HttpPost
 * against local raw servers. One test shows that a loopback URL bypasses the proxy named in
 * http_proxy. The other reuses one CurlTransfer across a cancelled request, a 404 and a plain
 * POST, and checks that no path, user agent or body from an earlier request reaches the last
 * server.
 */
#include "server/http_transfer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "server/cancellation.h"
#include "server/curl_transfer.h"
#include "server/http_post.h"
#include "server/server_connection.h"
#include "support/raw_http_server.h"

namespace server {
namespace {

// Only the final response's status and length survive. Completeness turns false again once a new
// status line arrives after a blank line.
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

namespace server {
namespace {

// Hosts on this machine are reached directly, whatever proxy the environment names.
TEST(HttpTransfer, LoopbackEndpointsNeverGoThroughAProxy) {
  testing_support::RawHttpServer server(testing_support::HttpReply("200 OK", "<x/>"));
  // The old value is restored before any expectation runs, so later tests see the environment they
  // started with.
  const char* saved = std::getenv("http_proxy");
  std::string old = saved ? saved : "";
  // No proxy answers at this address, so the request succeeding with status 200 shows the proxy
  // was skipped for the loopback host.
  setenv("http_proxy", "http://192.0.2.1:9", 1);  // would never answer
  HttpPostResult result = HttpPost({server.Url(), "ua", "<x/>"});
  if (saved)
    setenv("http_proxy", old.c_str(), 1);
  else
    unsetenv("http_proxy");
  EXPECT_EQ(result.curlCode, 0);
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_TRUE(EndpointReachable(server.Url()));
}

}  // namespace
}  // namespace server

namespace server {
namespace {

// Handles kept for a series of requests carry nothing of one request into the next, however it
// ended: cancelled while the server held it, answered with an error, then a plain exchange.
TEST(HttpTransfer, KeptHandlesCarryNothingFromOneRequestToTheNext) {
  // The first server holds its request unanswered, so only the cancel from the other thread can
  // end the first POST.
  testing_support::RawHttpServer holding(testing_support::HttpReply("200 OK", "<held/>"), true);
  testing_support::RawHttpServer refusing(testing_support::HttpReply("404 Not Found", "gone"));
  testing_support::RawHttpServer serving(testing_support::HttpReply("200 OK", "<ok/>"));
  CurlTransfer kept;

  CancelToken cancel = NewCancelToken();
  HttpPostRequest held{holding.Url("/first"), "ua-1", "<first/>"};
  held.cancel = cancel.get();
  held.transfer = &kept;
  // The thread takes its own copy of the token and cancels after about 300 ms. It is joined before
  // the result is checked, so it never outlives the test.
  std::thread canceller([cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancel->Cancel();
  });
  HttpPostResult first = HttpPost(held);
  canceller.join();
  EXPECT_TRUE(first.cancelled);

  HttpPostRequest refused{refusing.Url("/second"), "ua-2", "<second/>"};
  refused.transfer = &kept;
  HttpPostResult second = HttpPost(refused);
  EXPECT_EQ(second.status, 404);
  // An error status leaves the body empty even though the server sent text with it.
  EXPECT_EQ(second.body, "");

  HttpPostRequest plain{serving.Url("/third"), "ua-3", "<third/>"};
  plain.transfer = &kept;
  HttpPostResult third = HttpPost(plain);
  EXPECT_EQ(third.curlCode, 0);
  EXPECT_EQ(third.status, 200);
  EXPECT_EQ(third.body, "<ok/>");
  std::vector<std::string> requests = serving.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string& request = requests.front();
  EXPECT_TRUE(request.starts_with("POST /third ")) << request;
  EXPECT_NE(request.find("User-Agent: ua-3"), std::string::npos) << request;
  EXPECT_TRUE(request.ends_with("<third/>")) << request;
  // None of the earlier paths or user agents may appear in the request the third server received.
  for (const char* earlier : {"first", "second", "ua-1", "ua-2"})
    EXPECT_EQ(request.find(earlier), std::string::npos) << earlier << " in " << request;
}

}  // namespace
}  // namespace server
