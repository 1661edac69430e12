/*
 * Carries window messages over Unix stream sockets: a MessageWindow binds and listens on the
 * name's socket path, and WindowExists and SendWindowMessage connect to it. Each exchange is one
 * 20-byte request (message, wParam, lParam in host byte order) answered by a 4-byte result, after
 * which the connection is closed. Transfer drives every read and write through poll against one
 * deadline, so neither side waits without bound.
 */
#include "platform/window_message.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/folders.h"

namespace platform {
namespace {

// 4 bytes of message, 8 of wParam and 8 of lParam, packed without padding: 20 bytes.
constexpr size_t kRequestBytes = 4 + 8 + 8;
constexpr int kReceiveTimeoutMs = 1000;

bool MakeAddress(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  // sun_path must also hold the terminating NUL, so a path as long as sun_path is refused; an
  // empty path means there is no runtime folder.
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

UniqueFd ConnectTo(const std::string& name) {
  sockaddr_un address;
  if (!MakeAddress(WindowSocketPath(name), address)) return {};
  // A failed connect leaves an invalid descriptor, which callers read as "no such window".
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.Valid() && connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    fd.Reset();
  return fd;
}

// Moves exactly `size` bytes within the time left; false on error, end of stream or time-out.
template <typename Io>
bool Transfer(int fd, char* data, size_t size, short events,
              std::chrono::steady_clock::time_point deadline, Io io) {
  size_t done = 0;
  while (done < size) {
    // The time left is worked out again on every round, so all partial reads or writes share one
    // deadline: with 1000 ms and a first round taking 300 ms, the next poll waits at most about
    // 700 ms.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    int ready = poll(&p, 1, static_cast<int>(left));
    // An interrupted poll is retried; a poll time-out (0) or any other error ends the transfer.
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    ssize_t n = io(fd, data + done, size - done);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // On a read, 0 is end of stream: the peer closed before all `size` bytes arrived.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

auto Deadline(int ms) { return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms); }

ssize_t Read(int fd, char* data, size_t size) { return read(fd, data, size); }
// MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE instead of raising SIGPIPE.
ssize_t Write(int fd, char* data, size_t size) { return send(fd, data, size, MSG_NOSIGNAL); }

}  // namespace

std::string WindowSocketPath(const std::string& name) {
  std::string folder = RuntimeDirectory();
  return folder.empty() ? std::string() : folder + "/" + name;
}

MessageWindow::MessageWindow(const std::string& name) : path_(WindowSocketPath(name)) {
  sockaddr_un address;
  if (!MakeAddress(path_, address)) return;
  // Non-blocking, so accept4 in HandleOne returns at once when no client is waiting.
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.Valid()) return;
  // bind fails with EADDRINUSE when the socket file already exists; the connect in WindowExists
  // tells a live owner from a stale file, and only a stale file is unlinked.
  if (bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // A socket file nobody listens on was left by a process that ended: take it over.
    if (errno != EADDRINUSE || WindowExists(name) || unlink(path_.c_str()) != 0 ||
        bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      path_.clear();
      return;
    }
  }
  if (listen(fd.Get(), 8) != 0) {
    fd.Reset();
    // The successful bind created the socket file, so it is removed again here.
    unlink(path_.c_str());
    path_.clear();
    return;
  }
  // fd_ becomes valid only after bind and listen succeeded, so Valid() means the window is
  // listening.
  fd_ = std::move(fd);
}

MessageWindow::~MessageWindow() {
  if (!fd_.Valid()) return;
  fd_.Reset();
  unlink(path_.c_str());
}

bool MessageWindow::HandleOne(const std::function<int32_t(const WindowRequest&)>& handler) {
  if (!fd_.Valid()) return false;
  // With no client waiting, accept4 on the non-blocking listener fails and HandleOne returns
  // false.
  UniqueFd client(accept4(fd_.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
  if (!client.Valid()) return false;
  char data[kRequestBytes];
  auto deadline = Deadline(kReceiveTimeoutMs);
  // A request still incomplete after a second is dropped without calling `handler`; the call still
  // returns true because a client was accepted.
  if (Transfer(client.Get(), data, sizeof data, POLLIN, deadline, Read)) {
    WindowRequest request;
    std::memcpy(&request.message, data, 4);
    std::memcpy(&request.wParam, data + 4, 8);
    std::memcpy(&request.lParam, data + 12, 8);
    int32_t result = handler(request);
    char answer[4];
    std::memcpy(answer, &result, 4);
    // Whether the answer reaches the sender does not change the return value.
    Transfer(client.Get(), answer, sizeof answer, POLLOUT, Deadline(kReceiveTimeoutMs), Write);
  }
  return true;
}

bool WindowExists(const std::string& name) { return ConnectTo(name).Valid(); }

std::optional<int32_t> SendWindowMessage(const std::string& name, const WindowRequest& request,
                                         int timeoutMs) {
  UniqueFd fd = ConnectTo(name);
  if (!fd.Valid()) return std::nullopt;
  char data[kRequestBytes];
  std::memcpy(data, &request.message, 4);
  std::memcpy(data + 4, &request.wParam, 8);
  std::memcpy(data + 12, &request.lParam, 8);
  auto deadline = Deadline(timeoutMs);
  char answer[4];
  // Both directions share one deadline, so `timeoutMs` bounds the whole exchange, not each half.
  bool ok = Transfer(fd.Get(), data, sizeof data, POLLOUT, deadline, Write) &&
            Transfer(fd.Get(), answer, sizeof answer, POLLIN, deadline, Read);
  fd.Reset();
  if (!ok) return std::nullopt;
  int32_t result;
  std::memcpy(&result, answer, 4);
  return result;
}

}  // namespace platform
