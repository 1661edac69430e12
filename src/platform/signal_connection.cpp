#include "platform/signal_connection.h"

#include <utility>

namespace platform {

SignalConnection::SignalConnection(gpointer instance, const char* signal, GCallback handler, gpointer data) {
  if (!G_IS_OBJECT(instance)) return;
  id_ = g_signal_connect_data(instance, signal, handler, data, nullptr, GConnectFlags(0));
  if (id_ != 0) g_weak_ref_init(&instance_, instance);
}

SignalConnection::SignalConnection(SignalConnection&& other) noexcept { TakeFrom(other); }

SignalConnection& SignalConnection::operator=(SignalConnection&& other) noexcept {
  if (this != &other) {
    Disconnect();
    TakeFrom(other);
  }
  return *this;
}

// A weak reference is registered at its own address, so it is made anew here, not copied.
void SignalConnection::TakeFrom(SignalConnection& other) {
  id_ = std::exchange(other.id_, 0);
  if (id_ == 0) return;
  GObject* instance = static_cast<GObject*>(g_weak_ref_get(&other.instance_));
  g_weak_ref_clear(&other.instance_);
  g_weak_ref_init(&instance_, instance);
  if (instance) g_object_unref(instance);
}

bool SignalConnection::Connected() const {
  if (id_ == 0) return false;
  auto* instance = static_cast<GObject*>(g_weak_ref_get(const_cast<GWeakRef*>(&instance_)));
  if (!instance) return false;
  bool connected = g_signal_handler_is_connected(instance, id_);
  g_object_unref(instance);
  return connected;
}

void SignalConnection::Disconnect() {
  if (id_ == 0) return;
  gulong id = std::exchange(id_, 0);
  auto* instance = static_cast<GObject*>(g_weak_ref_get(&instance_));
  g_weak_ref_clear(&instance_);
  if (!instance) return;
  // Other code may have removed the handler already (by its data, or as the instance was disposed).
  if (g_signal_handler_is_connected(instance, id)) g_signal_handler_disconnect(instance, id);
  g_object_unref(instance);
}

}  // namespace platform
