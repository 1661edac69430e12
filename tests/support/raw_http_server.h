#pragma once
// A one-thread HTTP server on 127.0.0.1 that answers every request with the same raw bytes, for
// tests of what the client does with odd replies. It records each request it read.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class RawHttpServer {
 public:
  // `reply` is sent as it stands after the request was read; with `hang` nothing is sent and
  // the connection stays open until the server is destroyed.
  explicit RawHttpServer(std::string reply, bool hang = false);
  ~RawHttpServer();

  int Port() const { return port_; }
  std::string Url(const std::string& path = "/zelplex/vumo/rpc/vumo.php") const;
  std::vector<std::string> Requests();

 private:
  void Serve();

  std::string reply_;
  bool hang_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

// "HTTP/1.1 <status>" with the given headers and body; Content-Length is added unless
// `contentLength` is false.
std::string HttpReply(const std::string& status, const std::string& body, bool contentLength = true,
                      const std::string& extraHeaders = "");

}  // namespace testing_support
