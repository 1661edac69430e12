#include "server/curl_transfer.h"

#include "server/http_transfer.h"

namespace server {

CurlTransfer::CurlTransfer() {
  if (!TransportLibraryReady()) return;
  easy_.reset(curl_easy_init());
  multi_.reset(curl_multi_init());
}

CurlTransfer::~CurlTransfer() {
  // libcurl wants the easy handle off its multi handle before either is cleaned up.
  if (started_) curl_multi_remove_handle(multi_.get(), easy_.get());
}

void CurlTransfer::Restart() {
  if (started_) curl_multi_remove_handle(multi_.get(), easy_.get());
  started_ = false;
  if (easy_) curl_easy_reset(easy_.get());
  headers_.reset();  // only once the handle no longer points at it
}

void CurlTransfer::SetHeaders(std::initializer_list<const char*> lines) {
  if (!easy_) return;
  curl_slist* list = nullptr;
  for (const char* line : lines) {
    curl_slist* longer = curl_slist_append(list, line);
    if (!longer) break;  // out of memory: the lines so far
    list = longer;
  }
  curl_easy_setopt(easy_.get(), CURLOPT_HTTPHEADER, list);
  headers_.reset(list);  // the old list only once the handle no longer points at it
}

bool CurlTransfer::Start() {
  if (started_) return true;
  if (!Opened() || curl_multi_add_handle(multi_.get(), easy_.get()) != CURLM_OK) return false;
  started_ = true;
  return true;
}

bool CurlTransfer::Perform(int& running) {
  return curl_multi_perform(multi_.get(), &running) == CURLM_OK;
}

void CurlTransfer::Poll(int milliseconds) {
  curl_multi_poll(multi_.get(), nullptr, 0, milliseconds, nullptr);
}

std::optional<CURLcode> CurlTransfer::Result() {
  std::optional<CURLcode> result;
  int pending = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_.get(), &pending))
    if (message->msg == CURLMSG_DONE) result = message->data.result;
  return result;
}

void CurlTransfer::Resume() { curl_easy_pause(easy_.get(), CURLPAUSE_CONT); }

}  // namespace server
