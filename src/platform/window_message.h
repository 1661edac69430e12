#pragma once
// Messages between processes, standing in for window messages: a receiving "window" is a Unix
// socket named after it in the user's runtime folder. A request is (message, wParam, lParam), the
// answer a 32-bit result. Used by the launcher, the client's single-instance guard and the
// client's request to close the launcher. A MessageWindow is used by one thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/unique_fd.h"

namespace platform {

inline constexpr uint32_t kMessageClose = 0x0010;

struct WindowRequest {
  uint32_t message = 0;
  uint64_t wParam = 0;
  int64_t lParam = 0;
};

class MessageWindow {
 public:
  // Creates the window's socket; Valid() is false when another live process owns the name or the
  // runtime folder is unusable. A socket left by a process that died is taken over.
  explicit MessageWindow(const std::string& name);
  ~MessageWindow();
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  bool Valid() const { return fd_.Valid(); }
  // The listening socket, for poll().
  int Fd() const { return fd_.Get(); }

  // Takes one waiting request (if any) and answers it with `handler`'s result. Returns false
  // when nothing was waiting. A sender that does not finish its request within a second is
  // dropped, so a stuck sender cannot block the window.
  bool HandleOne(const std::function<int32_t(const WindowRequest&)>& handler);

 private:
  UniqueFd fd_;
  std::string path_;
};

// The socket path of a window name.
std::string WindowSocketPath(const std::string& name);

// True when a window of that name is listening.
bool WindowExists(const std::string& name);

// Sends a request and waits up to `timeoutMs` for the answer; nothing when there is no such
// window or no answer came in time.
std::optional<int32_t> SendWindowMessage(const std::string& name, const WindowRequest& request,
                                         int timeoutMs);

}  // namespace platform
