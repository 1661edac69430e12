#include "update/http_download.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>

#include "server/curl_transfer.h"
#include "server/error_texts.h"
#include "server/http_post.h"
#include "server/http_transfer.h"

namespace update {
namespace {

constexpr int kPollMilliseconds = 50;
constexpr long kMaxRedirects = 10;
// Body bytes held ahead of the reader; beyond this the transfer pauses until they are read.
constexpr size_t kMaxBuffered = 256 * 1024;

}  // namespace

struct HttpDownload::Transfer {
  std::function<bool()> cancelled;
  server::ResponseHead head;
  long receiveSeconds = server::CurrentTransportTimeouts().receiveSeconds;
  server::ReceiveWatch watch{receiveSeconds};
  std::string buffer;  // body bytes received and not yet read, from `offset`
  size_t offset = 0;
  bool paused = false;
  bool bodyStarted = false;
  bool added = false;
  bool finished = false;
  int curlCode = CURLE_OK;
  bool timedOut = false;
  // Last, so it goes first: libcurl calls back into the members above until then.
  server::CurlTransfer curl;

  size_t Available() const { return buffer.size() - offset; }
  // The head of the response that will carry the body: redirects are followed past; a response
  // whose body arrives is the final one whatever its status (a redirect not followed).
  bool HeadReady() const {
    bool redirect = head.status >= 300 && head.status <= 399 && head.hasLocation;
    return bodyStarted || (head.complete && !redirect);
  }

  static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    static_cast<Transfer*>(user)->head.Line(std::string_view(data, size * count));
    return size * count;
  }
  static size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    if (self->Available() >= kMaxBuffered) {
      self->paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    self->bodyStarted = true;
    if (self->offset > 0) {  // what was read goes before more is held
      self->buffer.erase(0, self->offset);
      self->offset = 0;
    }
    self->buffer.append(data, size * count);
    return size * count;
  }
  static int OnProgress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    auto* self = static_cast<Transfer*>(user);
    if (self->cancelled && self->cancelled()) return 1;
    if (self->paused || !self->watch.Stalled(down, up)) return 0;
    self->timedOut = true;
    return 1;
  }
};

HttpDownload::HttpDownload(std::string url, std::string userAgent, std::function<bool()> cancelled)
    : transfer_(std::make_unique<Transfer>()) {
  Transfer& t = *transfer_;
  t.cancelled = std::move(cancelled);
  if (!t.curl.Opened()) return;
  t.curl.SetHeaders({"Cache-Control: no-cache", "Pragma: no-cache"});
  CURL* e = t.curl.Easy();
  server::SetCommonOptions(e, url, userAgent, Transfer::OnProgress, &t, t.cancelled);
  curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, Transfer::OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, Transfer::OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // A proxy's answer to CONNECT is not the server's response.
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
}

HttpDownload::~HttpDownload() = default;

bool HttpDownload::Opened() const { return transfer_->curl.Opened(); }

bool HttpDownload::Pump() {
  Transfer& t = *transfer_;
  if (t.finished) return false;
  if (!t.added) {
    if (!t.curl.Start()) {
      t.finished = true;
      t.curlCode = CURLE_FAILED_INIT;
      return false;
    }
    t.added = true;
    t.watch = server::ReceiveWatch(t.receiveSeconds);
  }
  // Called only when the reader wants more than is held, so a paused transfer goes on.
  if (t.paused) {
    t.paused = false;
    t.watch = server::ReceiveWatch(t.receiveSeconds);  // time spent paused is not a stall
    t.curl.Resume();
  }
  int running = 0;
  if (!t.curl.Perform(running)) {
    running = 0;
    if (t.curlCode == CURLE_OK) t.curlCode = CURLE_RECV_ERROR;
  }
  if (std::optional<CURLcode> code = t.curl.Result()) t.curlCode = *code;
  if (running) {
    if (!t.paused) t.curl.Poll(kPollMilliseconds);
    return true;
  }
  if (!running) {
    t.finished = true;
    if (t.timedOut) t.curlCode = CURLE_OPERATION_TIMEDOUT;
  }
  return running != 0;
}

bool HttpDownload::Send() {
  Transfer& t = *transfer_;
  while (!t.HeadReady() && Pump()) {
  }
  if (t.HeadReady()) return true;
  if (t.curlCode == CURLE_OK) t.curlCode = CURLE_RECV_ERROR;  // ended without a response
  return false;
}

std::optional<long> HttpDownload::Status() const {
  if (!transfer_->head.gotStatus) return std::nullopt;
  return transfer_->head.status;
}

std::optional<uint64_t> HttpDownload::ContentLength() const { return transfer_->head.contentLength; }

long HttpDownload::Read(char* buffer, size_t size) {
  Transfer& t = *transfer_;
  // As much as asked for unless the body ends first; a failure reported once the bytes before it
  // have been read.
  while (t.Available() < size && !t.finished) Pump();
  if (t.Available() == 0) return t.curlCode == CURLE_OK ? 0 : -1;
  size_t count = std::min(size, t.Available());
  std::memcpy(buffer, t.buffer.data() + t.offset, count);
  t.offset += count;
  return static_cast<long>(count);
}

int HttpDownload::ErrorCode() const { return server::InternetErrorForCurl(transfer_->curlCode); }

}  // namespace update
