#pragma once
// The tray icon as a StatusNotifierItem on the session bus, for desktops whose panel shows
// items through a StatusNotifierWatcher (most current Linux desktops; the old XEmbed tray is
// gone from many of them). No menu: activating the item (the panel's primary click) calls
// `activate`. GLib main loop (the toolkit's) only.
#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace app {

// A picture in the item's format: 32-bit ARGB pixels in network byte order, row by row.
struct ItemPixmap {
  int width = 0, height = 0;
  std::vector<uint8_t> argb;
};

class StatusNotifierItem {
 public:
  // Registers the item with the desktop's watcher; nothing when the session has no watcher, no
  // panel showing items, or the registration fails (the caller then uses another tray).
  static std::unique_ptr<StatusNotifierItem> Create(const ItemPixmap& icon, const std::string& toolTip,
                                                    std::function<void()> activate);
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  void SetToolTip(const std::string& text);

 private:
  StatusNotifierItem(GDBusConnection* bus, ItemPixmap icon, std::string toolTip,
                     std::function<void()> activate);
  bool Register();
  static void OnMethod(GDBusConnection*, const char*, const char*, const char*, const char* method,
                       GVariant*, GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* OnProperty(GDBusConnection*, const char*, const char*, const char*,
                              const char* name, GError**, gpointer self);
  GVariant* Property(const std::string& name) const;
  void Emit(const char* signal);

  GDBusConnection* bus_;
  ItemPixmap icon_;
  std::string toolTip_, busName_;
  std::function<void()> activate_;
  unsigned objectId_ = 0;
};

}  // namespace app
