/*
 * Sets the libcurl options shared by the post and the download, and keeps the receive time-out.
 * SetCommonOptions may block inside ApplyProxy, and ReceiveWatch judges stalls from the counters
 * the installed progress callback receives.
 */
#include "server/http_transfer.h"

#include "server/http_post.h"
#include "server/proxy_choice.h"

namespace server {

bool TransportLibraryReady() {
  // The static is set on the first call only, so a failed init is reported on every later call and
  // never retried.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

void SetCommonOptions(CURL* easy, const std::string& url, const std::string& userAgent,
                      curl_xferinfo_callback progress, void* progressData,
                      const std::function<bool()>& cancelled) {
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  ApplyProxy(easy, url, cancelled);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, CurrentTransportTimeouts().connectSeconds);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, progress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, progressData);
}

bool ReceiveWatch::Stalled(int64_t down, int64_t up) {
  Clock::time_point now = Clock::now();
  // A move in either counter restarts the clock, so with 60 seconds a byte at 59 s pushes the
  // stall to 119 s. Until the first move, the clock runs from construction.
  if (down != lastDown_ || up != lastUp_) {
    lastDown_ = down;
    lastUp_ = up;
    lastActivity_ = now;
    return false;
  }
  return now - lastActivity_ >= std::chrono::seconds(seconds_);
}

}  // namespace server
