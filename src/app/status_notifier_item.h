#pragma once
// The tray icon as a StatusNotifierItem on the session bus, for desktops whose panel shows
// items through a StatusNotifierWatcher (most current Linux desktops; the old XEmbed tray is
// gone from many of them). The item registers with the watcher there is and again with every
// watcher that appears later (a panel started after the client, or restarted). No menu:
// activating the item (the panel's primary click) calls `activate`. GLib main loop (the
// toolkit's) only.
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
  // Serves the item on the session bus with the theme's icon `iconName` and the same picture at
  // several sizes (for panels whose theme lacks it), and registers it with every watcher;
  // nothing when there is no session bus or the item cannot be served.
  static std::unique_ptr<StatusNotifierItem> Create(std::vector<ItemPixmap> icons, const std::string& iconName,
                                                    const std::string& toolTip, std::function<void()> activate);
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  void SetToolTip(const std::string& text);
  // Whether a panel shows the item: a watcher runs and a host (a panel) has registered with it.
  // Known at once from Create on; `changed` is told whenever it changes later.
  bool Shown() const { return shown_; }
  void OnShownChanged(std::function<void(bool shown)> changed) { shownChanged_ = std::move(changed); }

 private:
  StatusNotifierItem(GDBusConnection* bus, std::vector<ItemPixmap> icons, std::string iconName,
                     std::string toolTip, std::function<void()> activate);
  bool Serve();
  void WatchWatcher();
  // Registers with the watcher owned by `owner` (its unique name), then asks whether a host runs.
  void Register(const std::string& owner);
  void AskForHost();
  void SetShown(bool shown);
  static void OnMethod(GDBusConnection*, const char*, const char*, const char*, const char* method,
                       GVariant*, GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* OnProperty(GDBusConnection*, const char*, const char*, const char*,
                              const char* name, GError**, gpointer self);
  GVariant* Property(const std::string& name) const;
  void Emit(const char* signal);

  GDBusConnection* bus_;
  std::vector<ItemPixmap> icons_;
  std::string iconName_, toolTip_, busName_;
  std::function<void()> activate_;
  std::function<void(bool)> shownChanged_;
  unsigned objectId_ = 0, watchId_ = 0, hostSignal_ = 0;
  std::string registeredWith_;  // the unique name of the watcher the item registered with
  bool shown_ = false;
  GCancellable* pending_;  // the calls under way, cancelled when the item goes
};

}  // namespace app
