#include "server/http_post.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include "server/http_transfer.h"
#include "server/cancellation.h"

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
  uint64_t room = *result.contentLength - result.body.size();
  result.body.append(data, std::min<uint64_t>(bytes, room));
  return bytes;
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

void SetTransportTimeouts(TransportTimeouts timeouts) {
  connectSeconds = timeouts.connectSeconds;
  receiveSeconds = timeouts.receiveSeconds;
}

TransportTimeouts CurrentTransportTimeouts() { return {connectSeconds, receiveSeconds}; }

HttpPostResult HttpPost(const HttpPostRequest& request) {
  HttpPostResult result;
  Transfer transfer{&request, &result, ReceiveWatch(receiveSeconds.load()), {}};
  bool ready = TransportLibraryReady();
  std::unique_ptr<CURL, EasyDeleter> easy(ready ? curl_easy_init() : nullptr);
  std::unique_ptr<CURLM, MultiDeleter> multi(ready ? curl_multi_init() : nullptr);
  if (!easy || !multi) {
    result.curlCode = CURLE_FAILED_INIT;
    return result;
  }
  std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, "Content-Type: text/xml"));
  headers.reset(curl_slist_append(headers.release(), "Accept: text/xml"));
  headers.reset(curl_slist_append(headers.release(), "Pragma: no-cache"));
  headers.reset(curl_slist_append(headers.release(), "Expect:"));  // no "100 Continue" round trip

  CURL* e = easy.get();
  SetCommonOptions(e, request.url, request.userAgent, OnProgress, &transfer,
                   [&request] { return request.cancel && request.cancel->Cancelled(); });
  curl_easy_setopt(e, CURLOPT_POST, 1L);
  curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body.data());
  curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);

  curl_multi_add_handle(multi.get(), e);
  auto cancelled = [&request] { return request.cancel && request.cancel->Cancelled(); };
  int running = 1;
  while (running && !(result.cancelled = cancelled())) {
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) break;
    if (!running) break;
    curl_multi_poll(multi.get(), nullptr, 0, kPollMilliseconds, nullptr);
  }
  int pending = 0;
  while (CURLMsg* message = curl_multi_info_read(multi.get(), &pending))
    if (message->msg == CURLMSG_DONE) result.curlCode = message->data.result;
  if (transfer.timedOut) result.curlCode = CURLE_OPERATION_TIMEDOUT;
  if (result.cancelled) result.curlCode = CURLE_ABORTED_BY_CALLBACK;
  curl_multi_remove_handle(multi.get(), e);
  return result;
}

}  // namespace server
