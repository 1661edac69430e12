#pragma once
// A request to stop the server exchanges of one operation. Set from any thread, or from a signal
// handler (a lock-free atomic store); the transport looks at it while it waits and ends the
// transfer in flight, and every later one, with CancelledError.
#include <signal.h>

#include <atomic>
#include <memory>

#include "server/proxy_error.h"

namespace server {

class Cancellation {
 public:
  static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets it");
  void Cancel() { cancelled_.store(true); }
  bool Cancelled() const { return cancelled_.load(); }

 private:
  std::atomic<bool> cancelled_{false};
};

// Shared by whoever may cancel and the requests that watch it, so that it outlives both.
using CancelToken = std::shared_ptr<Cancellation>;

inline CancelToken NewCancelToken() { return std::make_shared<Cancellation>(); }

// While it lives, SIGINT and SIGTERM cancel `token` instead of ending the process, so that a
// command-line check can stop cleanly; the earlier handlers come back when it goes. One at a time.
class CancelOnSignals {
 public:
  explicit CancelOnSignals(CancelToken token);
  ~CancelOnSignals();
  CancelOnSignals(const CancelOnSignals&) = delete;
  CancelOnSignals& operator=(const CancelOnSignals&) = delete;

  // The signal that arrived (0: none).
  int Received() const;

 private:
  CancelToken token_;
  struct sigaction savedInterrupt_, savedTerminate_;
};

// An exchange ended because it was cancelled. It is a ProxyError so that an operation ends as
// after any failed exchange; callers that tell the two apart catch this one first.
class CancelledError : public ProxyError {
 public:
  static constexpr int32_t kCode = -6;
  CancelledError() : ProxyError("The exchange with the server was cancelled.", kCode) {}
};

}  // namespace server
