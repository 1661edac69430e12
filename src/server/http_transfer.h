#pragma once
// Pieces shared by the HTTP transfers on libcurl (the XML-RPC post and the update download):
// the options every transfer sets, the head of the response (response_head.h) and the receive
// time-out.
#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "server/response_head.h"

namespace server {

// libcurl's global set-up, made once; false when it failed.
bool TransportLibraryReady();

// The options every transfer shares: the address and user agent, http and https only, HTTP/1.1
// (replies are read by their Content-Length), no signals, TLS verified against the system's
// trust store, the transport's connect time-out, the desktop's proxy for the address
// (proxy_choice.h; hosts on this machine directly), and `progress` (which keeps the receive
// watch). Finding the proxy may wait; `cancelled` (may be empty) ends that wait.
void SetCommonOptions(CURL* easy, const std::string& url, const std::string& userAgent,
                      curl_xferinfo_callback progress, void* progressData,
                      const std::function<bool()>& cancelled);


// The receive time-out: a transfer counts as stalled when no byte has moved either way for
// `seconds`. Fed libcurl's progress counters.
class ReceiveWatch {
 public:
  explicit ReceiveWatch(long seconds) : seconds_(seconds) {}
  // True when the transfer has stalled for too long.
  bool Stalled(int64_t down, int64_t up);

 private:
  using Clock = std::chrono::steady_clock;
  long seconds_;
  Clock::time_point lastActivity_ = Clock::now();
  int64_t lastDown_ = 0, lastUp_ = 0;
};

}  // namespace server
