#include "server/curl_transfer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/raw_http_server.h"

namespace server {
namespace {

size_t Collect(char* data, size_t size, size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

// Turns the transfer until it ends or `turns` have passed; whether it ended.
bool RunToEnd(CurlTransfer& transfer, int turns) {
  int running = 1;
  for (int turn = 0; turn < turns; ++turn) {
    if (!transfer.Perform(running)) return false;
    if (!running) return true;
    transfer.Poll(50);
  }
  return false;
}

// The header list is the transfer's own: a list set again replaces the first, and the lines are
// sent after the caller's copies are gone.
TEST(CurlTransfer, SendsItsHeadersAndTellsHowItEnded) {
  testing_support::RawHttpServer server(testing_support::HttpReply("200 OK", "<ok/>"));
  CurlTransfer transfer;
  ASSERT_TRUE(transfer.Opened());
  {
    std::string first = "X-First: 1", second = "X-Second: 2";
    transfer.SetHeaders({first.c_str()});
    transfer.SetHeaders({second.c_str(), "Accept:"});
  }
  std::string body;
  curl_easy_setopt(transfer.Easy(), CURLOPT_URL, server.Url().c_str());
  curl_easy_setopt(transfer.Easy(), CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(transfer.Easy(), CURLOPT_WRITEDATA, &body);
  ASSERT_TRUE(transfer.Start());
  EXPECT_TRUE(transfer.Start());  // once is enough
  ASSERT_TRUE(RunToEnd(transfer, 200));
  EXPECT_EQ(transfer.Result(), CURLE_OK);
  EXPECT_EQ(transfer.Result(), std::nullopt);  // reported once
  EXPECT_EQ(body, "<ok/>");
  std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string& request = requests[0];
  EXPECT_NE(request.find("X-Second: 2\r\n"), std::string::npos) << request;
  EXPECT_EQ(request.find("X-First"), std::string::npos) << request;
  EXPECT_EQ(request.find("Accept:"), std::string::npos) << request;  // the default one removed
}

// A transfer given up in the middle (cancelled, or its owner gone) releases everything it holds;
// the sanitizer builds check that nothing leaks or is used after it went.
TEST(CurlTransfer, CanBeDroppedWhileItRuns) {
  testing_support::RawHttpServer server("", true);
  auto transfer = std::make_unique<CurlTransfer>();
  transfer->SetHeaders({"X-Any: 1"});
  curl_easy_setopt(transfer->Easy(), CURLOPT_URL, server.Url().c_str());
  ASSERT_TRUE(transfer->Start());
  EXPECT_FALSE(RunToEnd(*transfer, 5));
  EXPECT_EQ(transfer->Result(), std::nullopt);
  transfer.reset();
}

}  // namespace
}  // namespace server
