/*
 * Reads the user's idle time over the D-Bus session bus by asking each known idle monitor in turn
 * and taking the first answer. DesktopIdleMilliseconds opens the session bus, walks kMonitors in
 * their listed order through Ask, and releases the bus again; Ask makes one synchronous call with
 * a short timeout and turns the reply's single integer into a signed 64-bit count.
 */
#include "app/idle_monitor_wx.h"

#include <gio/gio.h>

#include <algorithm>
#include <cstdint>

namespace app {
namespace {

// An idle monitor is local and answers at once; one that does not is not waited for.
constexpr int kTimeoutMs = 250;

// One D-Bus method to call: bus name, object path, interface, method, and the GVariant type its
// reply must have.
struct Monitor {
  const char* name;
  const char* path;
  const char* interface;
  const char* method;
  const char* replyType;
};

constexpr Monitor kMonitors[] = {
    {"org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
     "org.gnome.Mutter.IdleMonitor", "GetIdletime", "(t)"},
    // KDE answers in milliseconds.
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
     "GetSessionIdleTime", "(u)"},
};

// NO_AUTO_START keeps the call from launching a monitor that is not already running; a reply of
// another type than replyType comes back as no reply, so it counts as no answer.
std::optional<int64_t> Ask(GDBusConnection* bus, const Monitor& monitor) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, monitor.name, monitor.path, monitor.interface, monitor.method, nullptr,
      G_VARIANT_TYPE(monitor.replyType), G_DBUS_CALL_FLAGS_NO_AUTO_START, kTimeoutMs, nullptr, nullptr);
  if (!reply) return std::nullopt;
  GVariant* value = g_variant_get_child_value(reply, 0);
  // "(t)" gives an unsigned 64-bit value, clamped to INT64_MAX so the cast stays non-negative;
  // "(u)" gives an unsigned 32-bit value, which always fits.
  int64_t idle = g_variant_is_of_type(value, G_VARIANT_TYPE_UINT64)
                     ? static_cast<int64_t>(std::min<guint64>(g_variant_get_uint64(value), INT64_MAX))
                     : static_cast<int64_t>(g_variant_get_uint32(value));
  g_variant_unref(value);
  g_variant_unref(reply);
  return idle;
}

}  // namespace

std::optional<int64_t> DesktopIdleMilliseconds() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return std::nullopt;
  std::optional<int64_t> idle;
  // The assignment in the condition stops at the first monitor that answers; when none does, idle
  // stays empty.
  for (const Monitor& monitor : kMonitors)
    if ((idle = Ask(bus, monitor))) break;
  g_object_unref(bus);
  return idle;
}

}  // namespace app
