#pragma once
// The user's idle time from the desktop's idle monitor on the session bus, for desktops where the
// X11 screen-saver extension is not there (Wayland): GNOME's org.gnome.Mutter.IdleMonitor, else
// org.freedesktop.ScreenSaver's GetSessionIdleTime (KDE).
#include <cstdint>
#include <optional>

namespace app {

// Milliseconds since the last input; nothing when no idle monitor answers.
std::optional<int64_t> DesktopIdleMilliseconds();

}  // namespace app
