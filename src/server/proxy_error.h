#pragma once
// The server protocol's one error: a message and a code. -1 request not built, -2 HTTP failure,
// -3 empty or unreadable reply, -4 offline or a reply of the wrong shape; any other code is the
// server's faultCode.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace server {

class ProxyError : public std::runtime_error {
 public:
  ProxyError(const std::string& message, int32_t code) : std::runtime_error(message), code_(code) {}
  const std::string Message() const { return what(); }
  int32_t Code() const { return code_; }

 private:
  int32_t code_;
};

}  // namespace server
