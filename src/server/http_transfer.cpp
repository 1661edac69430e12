#include "server/http_transfer.h"

#include "platform/network.h"
#include "platform/text.h"
#include "server/http_post.h"
#include "server/server_connection.h"

namespace server {

bool TransportLibraryReady() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

void SetCommonOptions(CURL* easy, const std::string& url, const std::string& userAgent,
                      curl_xferinfo_callback progress, void* progressData) {
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  if (platform::IsLoopbackHost(UrlHost(url))) curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, CurrentTransportTimeouts().connectSeconds);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, progress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, progressData);
}

void ResponseHead::Line(std::string_view line) {
  if (line.starts_with("HTTP/")) {
    *this = {};
    gotStatus = true;
    size_t space = line.find(' ');
    status = space == std::string_view::npos ? 0 : platform::ParseInt32(line.substr(space + 1));
  } else if (line.size() > 15 && platform::EqualsNoCase(line.substr(0, 15), "content-length:")) {
    std::string value = platform::Trim(line.substr(15));
    size_t digits = value.find_first_not_of('0');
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

bool ReceiveWatch::Stalled(int64_t down, int64_t up) {
  Clock::time_point now = Clock::now();
  if (down != lastDown_ || up != lastUp_) {
    lastDown_ = down;
    lastUp_ = up;
    lastActivity_ = now;
    return false;
  }
  return now - lastActivity_ >= std::chrono::seconds(seconds_);
}

}  // namespace server
