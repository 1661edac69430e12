#pragma once
// One libcurl transfer and everything it holds: an easy handle driven by a multi handle of its
// own (so the caller's thread can poll for cancellation between turns), and the header lines it
// sends. All of it is released in the order libcurl needs when the transfer goes: the easy handle
// taken off the multi handle, both cleaned up, then the header list the easy handle pointed at.
// Used by one thread at a time.
#include <curl/curl.h>

#include <initializer_list>
#include <memory>
#include <optional>

namespace server {

class CurlTransfer {
 public:
  // Makes the handles, after libcurl's global set-up; Opened() tells whether that worked.
  CurlTransfer();
  ~CurlTransfer();
  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;

  bool Opened() const { return easy_ && multi_; }
  // Makes the handles ready for another transfer, as new ones would be (off the multi handle,
  // libcurl's default options, no header lines) without making them again.
  void Restart();
  // The easy handle, for the transfer's options.
  CURL* Easy() const { return easy_.get(); }
  // Sends `lines` ("Name: value"; "Name:" removes one libcurl would add) as request headers.
  void SetHeaders(std::initializer_list<const char*> lines);

  // Hands the transfer to the multi handle (once); false when that fails.
  bool Start();
  // One turn of the transfer: libcurl moves what it can without waiting. False when the multi
  // handle failed; `running` tells whether the transfer goes on.
  bool Perform(int& running);
  // Waits up to `milliseconds` for the transfer's sockets.
  void Poll(int milliseconds);
  // The transfer's result, once libcurl has reported it ended.
  std::optional<CURLcode> Result();
  // Goes on with a transfer its write callback paused.
  void Resume();

 private:
  struct EasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
  };
  struct MultiCleanup {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
  };
  struct ListCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
  };

  // Declared in this order so they go in the reverse one: the list outlives the handles.
  std::unique_ptr<curl_slist, ListCleanup> headers_;
  std::unique_ptr<CURL, EasyCleanup> easy_;
  std::unique_ptr<CURLM, MultiCleanup> multi_;
  bool started_ = false;
};

}  // namespace server
