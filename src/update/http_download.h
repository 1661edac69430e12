#pragma once
// One HTTP GET read as a stream, on libcurl: the request is sent, its final head read, and the
// body then taken in pieces of the caller's size. A fresh copy is asked for (no cache),
// redirects between HTTP and HTTPS are followed, the desktop's proxy for the address carries it
// (server/proxy_choice.h; never for hosts on this machine; found when it is made, which may
// wait), TLS is verified, and the transport's connect and receive time-outs apply. While it
// waits, it polls `cancelled` and gives up when it says so. Used on one worker thread at a time.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace update {

class HttpDownload {
 public:
  HttpDownload(std::string url, std::string userAgent, std::function<bool()> cancelled);
  ~HttpDownload();
  HttpDownload(const HttpDownload&) = delete;
  HttpDownload& operator=(const HttpDownload&) = delete;

  // The library's handles were made; false leaves nothing else usable.
  bool Opened() const;
  // Sends the request and waits for the final response's head. False when the transfer failed
  // before it (see ErrorCode).
  bool Send();
  // The final response's status and announced length; Status() is empty when none arrived.
  std::optional<long> Status() const;
  std::optional<uint64_t> ContentLength() const;
  // Reads `size` bytes of the body, fewer only where it ends: the count, 0 at its end, -1 on
  // failure.
  long Read(char* buffer, size_t size);
  // The Internet error number (12000-12175) of the last failure.
  int ErrorCode() const;

  struct Transfer;

 private:
  bool Pump();  // one turn of the transfer; false once it has ended
  std::unique_ptr<Transfer> transfer_;
};

}  // namespace update
