#include "server/http_post.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <optional>

#include "server/cancellation.h"
#include "server/curl_transfer.h"
#include "server/http_transfer.h"

namespace server {
namespace {

constexpr int kPollMilliseconds = 50;

std::atomic<long> connectSeconds{60}, receiveSeconds{60};

struct Transfer {
  const HttpPostRequest* request;
  HttpPostResult* result;
  ReceiveWatch watch;
  ResponseHead head;
  bool timedOut = false;
};

int OnProgress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
  auto* transfer = static_cast<Transfer*>(user);
  if (!transfer->watch.Stalled(down, up)) return 0;
  transfer->timedOut = true;
  return 1;
}

// Reads the status and Content-Length from the header lines.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  transfer->head.Line(std::string_view(data, size * count));
  HttpPostResult& result = *transfer->result;
  result.gotStatus = transfer->head.gotStatus;
  result.status = transfer->head.status;
  result.contentLength = transfer->head.contentLength;
  return size * count;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  HttpPostResult& result = *transfer->result;
  // Nothing of a reply that will be refused anyway is read.
  bool wanted = result.status == 200 && result.contentLength && *result.contentLength > 0;
  if (result.contentLength && *result.contentLength > transfer->request->maxBody) {
    result.tooLarge = true;
    wanted = false;
  }
  if (!wanted) {
    result.stoppedEarly = true;
    return 0;
  }
  size_t bytes = size * count;
  // The announced length is within the limit: the body gets its room at once, not by doubling.
  if (result.body.empty()) result.body.reserve(static_cast<size_t>(*result.contentLength));
  uint64_t room = *result.contentLength - result.body.size();
  result.body.append(data, std::min<uint64_t>(bytes, room));
  return bytes;
}

}  // namespace

void SetTransportTimeouts(TransportTimeouts timeouts) {
  connectSeconds = timeouts.connectSeconds;
  receiveSeconds = timeouts.receiveSeconds;
}

TransportTimeouts CurrentTransportTimeouts() { return {connectSeconds, receiveSeconds}; }

HttpPostResult HttpPost(const HttpPostRequest& request) {
  HttpPostResult result;
  Transfer transfer{&request, &result, ReceiveWatch(receiveSeconds.load()), {}};
  std::optional<CurlTransfer> own;
  CurlTransfer& curl = request.transfer ? *request.transfer : own.emplace();
  // Kept handles let go of this call's connection, buffers and callbacks however it ends, so
  // every call finds them as new ones.
  struct Release {
    CurlTransfer& curl;
    ~Release() { curl.Restart(); }
  } release{curl};
  if (!curl.Opened()) {
    result.curlCode = CURLE_FAILED_INIT;
    return result;
  }
  // "Expect:" with no value: no "100 Continue" round trip.
  curl.SetHeaders({"Content-Type: text/xml", "Accept: text/xml", "Pragma: no-cache", "Expect:"});

  CURL* e = curl.Easy();
  auto cancelled = [&request] { return request.cancel && request.cancel->Cancelled(); };
  SetCommonOptions(e, request.url, request.userAgent, OnProgress, &transfer, cancelled);
  curl_easy_setopt(e, CURLOPT_POST, 1L);
  curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body.data());
  curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);  // every request on a connection of its own

  // The stall clock starts with the transfer, not before the proxy lookup above.
  transfer.watch = ReceiveWatch(receiveSeconds.load());
  if (!curl.Start()) {
    result.curlCode = CURLE_FAILED_INIT;
    return result;
  }
  int running = 1;
  while (running && !(result.cancelled = cancelled())) {
    if (!curl.Perform(running)) break;
    if (!running) break;
    curl.Poll(kPollMilliseconds);
  }
  if (std::optional<CURLcode> code = curl.Result()) result.curlCode = *code;
  if (transfer.timedOut) result.curlCode = CURLE_OPERATION_TIMEDOUT;
  if (result.cancelled) result.curlCode = CURLE_ABORTED_BY_CALLBACK;
  return result;
}

}  // namespace server
