#pragma once
// A handler connected to a GObject signal, disconnected when its owner goes. Hold it beside what
// the handler's data points at, so the handler can never run after that is gone. The instance is
// watched through a weak reference: one that died first took its handlers with it, and nothing is
// left to do. Move-only; used on the thread that runs the instance's signals.
#include <glib-object.h>

namespace platform {

class SignalConnection {
 public:
  SignalConnection() = default;
  // Connects `handler` to `signal` of `instance` (a GObject) with `data`.
  SignalConnection(gpointer instance, const char* signal, GCallback handler, gpointer data);
  SignalConnection(SignalConnection&& other) noexcept;
  SignalConnection& operator=(SignalConnection&& other) noexcept;
  SignalConnection(const SignalConnection&) = delete;
  SignalConnection& operator=(const SignalConnection&) = delete;
  ~SignalConnection() { Disconnect(); }

  // Whether the handler is still connected to a living instance.
  bool Connected() const;
  void Disconnect();

 private:
  void TakeFrom(SignalConnection& other);

  GWeakRef instance_{};  // zero-filled is a valid empty reference
  gulong id_ = 0;
};

}  // namespace platform
