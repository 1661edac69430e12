/*
 * A loopback TCP server whose single background thread accepts connections one at a time, reads
 * one HTTP request from each, records it under the mutex, and then either writes the fixed reply
 * and closes or holds the connection open until the server is destroyed. The constructor binds
 * port 0 so the kernel picks a free port, reads it back with getsockname, and only then starts the
 * thread. The destructor sets stopping_ and closes the listener before joining. HttpReply builds
 * the reply bytes that tests pass in.
 */
#include "support/raw_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/text.h"

namespace testing_support {
namespace {

// Reads one request: the headers and as much body as Content-Length announces.
std::string ReadRequest(int fd) {
  std::string data;
  char buffer[4096];
  size_t expected = std::string::npos;
  // expected stays npos until the blank line ending the headers is seen, and is then fixed once:
  // headers ending at offset 100 with "content-length: 12" give 100 + 4 + 12 = 116 bytes.
  while (data.size() < expected) {
    pollfd p{fd, POLLIN, 0};
    // After 5 seconds with no data, the loop gives up and returns what has arrived.
    if (poll(&p, 1, 5000) <= 0) break;
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    data.append(buffer, static_cast<size_t>(n));
    size_t end = data.find("\r\n\r\n");
    if (end != std::string::npos && expected == std::string::npos) {
      // Lowercasing lets the header name match in any case; 15 is the length of "content-length:".
      std::string headers = platform::ToLowerAscii(data.substr(0, end));
      size_t at = headers.find("content-length:");
      // Without Content-Length, the body length is 0, so the request ends at the blank line.
      size_t length = at == std::string::npos ? 0 : platform::ParseInt64(headers.substr(at + 15));
      expected = end + 4 + length;
    }
  }
  return data;
}

}  // namespace

RawHttpServer::RawHttpServer(std::string reply, bool hang) : reply_(std::move(reply)), hang_(hang) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The zeroed sin_port is port 0, which lets the kernel choose a free port.
  bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener_, 16);
  socklen_t size = sizeof address;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
  // The thread starts only after listener_ and port_ are set, since Serve reads listener_ at once.
  thread_ = std::thread([this] { Serve(); });
}

RawHttpServer::~RawHttpServer() {
  // stopping_ is set first, so Serve leaves its loop within one 100 ms poll, or one 20 ms sleep
  // while hanging, and join can return.
  stopping_ = true;
  shutdown(listener_, SHUT_RDWR);
  close(listener_);
  thread_.join();
}

std::string RawHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> RawHttpServer::Requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

void RawHttpServer::Serve() {
  while (!stopping_) {
    pollfd p{listener_, POLLIN, 0};
    // The short timeout makes the loop recheck stopping_ instead of blocking in accept.
    if (poll(&p, 1, 100) <= 0) continue;
    int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::string request = ReadRequest(fd);
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    if (hang_) {
      while (!stopping_) usleep(20000);
    } else {
      // Short writes are continued; a failed write abandons the reply.
      for (size_t sent = 0; sent < reply_.size();) {
        ssize_t n = write(fd, reply_.data() + sent, reply_.size() - sent);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
    }
    close(fd);
  }
}

std::string HttpReply(const std::string& status, const std::string& body, bool contentLength,
                      const std::string& extraHeaders) {
  std::string reply = "HTTP/1.1 " + status + "\r\nContent-Type: text/xml\r\nConnection: close\r\n";
  // Without Content-Length the client can only find the body's end by the close that "Connection:
  // close" announces.
  if (contentLength) reply += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return reply + extraHeaders + "\r\n" + body;
}

}  // namespace testing_support
