#include "app/status_notifier_item.h"

#include <unistd.h>

#include <cstring>

#include "platform/trace.h"
#include "platform/res_string.h"

namespace app {
namespace {

constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr int kCallTimeoutMs = 2000;

constexpr const char* kIntrospection = R"xml(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

GDBusInterfaceInfo* ItemInterface() {
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  return node ? node->interfaces[0] : nullptr;
}

// A synchronous call answered within the time-out; nothing (and the error traced) otherwise.
GVariant* Call(GDBusConnection* bus, const char* name, const char* path, const char* interface,
               const char* method, GVariant* args, const char* replyType) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, name, path, interface, method, args,
                                                replyType ? G_VARIANT_TYPE(replyType) : nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
  if (!reply) {
    platform::Trace(std::string("tray: ") + method + " failed: " + (error ? error->message : "?"));
    if (error) g_error_free(error);
  }
  return reply;
}

// True when the watcher runs and a panel showing items has registered with it.
bool WatcherWithHost(GDBusConnection* bus) {
  GVariant* owned = Call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "NameHasOwner", g_variant_new("(s)", kWatcher), "(b)");
  if (!owned) return false;
  gboolean has = FALSE;
  g_variant_get(owned, "(b)", &has);
  g_variant_unref(owned);
  if (!has) return false;
  GVariant* host = Call(bus, kWatcher, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
                        g_variant_new("(ss)", kWatcher, "IsStatusNotifierHostRegistered"), "(v)");
  if (!host) return false;
  GVariant* value = nullptr;
  g_variant_get(host, "(v)", &value);
  bool registered = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
  g_variant_unref(value);
  g_variant_unref(host);
  return registered;
}

GVariant* Pixmaps(const std::vector<ItemPixmap>& icons) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  for (const ItemPixmap& icon : icons) {
    if (icon.width <= 0 || icon.argb.size() != static_cast<size_t>(icon.width) * icon.height * 4) continue;
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, icon.argb.data(), icon.argb.size(), 1);
    g_variant_builder_add(&builder, "(ii@ay)", icon.width, icon.height, bytes);
  }
  return g_variant_builder_end(&builder);
}

bool Cancelled(GError* error) { return error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED); }

}  // namespace

std::unique_ptr<StatusNotifierItem> StatusNotifierItem::Create(std::vector<ItemPixmap> icons,
                                                               const std::string& iconName,
                                                               const std::string& toolTip,
                                                               std::function<void()> activate) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    if (error) g_error_free(error);
    return nullptr;  // no session bus: no watcher either
  }
  std::unique_ptr<StatusNotifierItem> item(
      new StatusNotifierItem(bus, std::move(icons), iconName, toolTip, std::move(activate)));
  if (!item->Serve()) return nullptr;
  // Asked now, so the caller knows at once whether to use another tray as well; the watch then
  // registers the item with the watcher there is and with each one that appears later.
  item->shown_ = WatcherWithHost(bus);
  item->WatchWatcher();
  return item;
}

StatusNotifierItem::StatusNotifierItem(GDBusConnection* bus, std::vector<ItemPixmap> icons, std::string iconName,
                                       std::string toolTip, std::function<void()> activate)
    : bus_(bus),
      icons_(std::move(icons)),
      iconName_(std::move(iconName)),
      toolTip_(std::move(toolTip)),
      activate_(std::move(activate)),
      pending_(g_cancellable_new()) {}

bool StatusNotifierItem::Serve() {
  static const GDBusInterfaceVTable vtable = {OnMethod, OnProperty, nullptr, {}};
  GDBusInterfaceInfo* info = ItemInterface();
  if (!info) return false;
  objectId_ = g_dbus_connection_register_object(bus_, kItemPath, info, &vtable, this, nullptr, nullptr);
  if (objectId_ == 0) return false;
  // The well-known name StatusNotifierItem hosts expect; one item per process.
  std::string name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
  GVariant* owned = Call(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "RequestName", g_variant_new("(su)", name.c_str(), 4u /* do not queue */), "(u)");
  if (!owned) return false;
  guint32 result = 0;
  g_variant_get(owned, "(u)", &result);
  g_variant_unref(owned);
  if (result != 1 /* primary owner */) return false;
  busName_ = name;
  return true;
}

void StatusNotifierItem::WatchWatcher() {
  auto appeared = [](GDBusConnection*, const char*, const char* owner, gpointer self) {
    static_cast<StatusNotifierItem*>(self)->Register(owner);
  };
  auto vanished = [](GDBusConnection*, const char*, gpointer self) {
    auto* item = static_cast<StatusNotifierItem*>(self);
    item->registeredWith_.clear();
    item->SetShown(false);
  };
  watchId_ = g_bus_watch_name_on_connection(bus_, kWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE, appeared, vanished,
                                            this, nullptr);
  // A panel that registers or leaves after the item did changes whether the item shows.
  auto hostChanged = [](GDBusConnection*, const char*, const char*, const char*, const char* signal, GVariant*,
                        gpointer self) {
    if (std::strcmp(signal, "StatusNotifierHostRegistered") == 0 ||
        std::strcmp(signal, "StatusNotifierHostUnregistered") == 0)
      static_cast<StatusNotifierItem*>(self)->AskForHost();
  };
  hostSignal_ = g_dbus_connection_signal_subscribe(bus_, kWatcher, kWatcher, nullptr, kWatcherPath, nullptr,
                                                   G_DBUS_SIGNAL_FLAGS_NONE, hostChanged, this, nullptr);
}

void StatusNotifierItem::Register(const std::string& owner) {
  if (owner == registeredWith_) return;
  registeredWith_ = owner;
  auto done = [](GObject* source, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (Cancelled(error)) return g_error_free(error);  // the item is gone
    auto* item = static_cast<StatusNotifierItem*>(self);
    if (!reply) {
      platform::Trace(std::string("tray: RegisterStatusNotifierItem failed: ") + (error ? error->message : "?"));
      if (error) g_error_free(error);
      item->registeredWith_.clear();
      return item->SetShown(false);
    }
    g_variant_unref(reply);
    item->AskForHost();
  };
  g_dbus_connection_call(bus_, owner.c_str(), kWatcherPath, kWatcher, "RegisterStatusNotifierItem",
                         g_variant_new("(s)", busName_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
                         pending_, done, this);
}

void StatusNotifierItem::AskForHost() {
  if (registeredWith_.empty()) return;
  auto answered = [](GObject* source, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (Cancelled(error)) return g_error_free(error);
    if (error) g_error_free(error);
    bool host = false;
    if (reply) {
      GVariant* value = nullptr;
      g_variant_get(reply, "(v)", &value);
      host = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
      g_variant_unref(value);
      g_variant_unref(reply);
    }
    auto* item = static_cast<StatusNotifierItem*>(self);
    item->SetShown(host && !item->registeredWith_.empty());
  };
  g_dbus_connection_call(bus_, registeredWith_.c_str(), kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", kWatcher, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, pending_, answered, this);
}

void StatusNotifierItem::SetShown(bool shown) {
  if (shown == shown_) return;
  shown_ = shown;
  if (shownChanged_) shownChanged_(shown);
}

StatusNotifierItem::~StatusNotifierItem() {
  g_cancellable_cancel(pending_);
  g_object_unref(pending_);
  if (hostSignal_ != 0) g_dbus_connection_signal_unsubscribe(bus_, hostSignal_);
  if (watchId_ != 0) g_bus_unwatch_name(watchId_);
  if (objectId_ != 0) g_dbus_connection_unregister_object(bus_, objectId_);
  if (!busName_.empty()) {
    // Giving the name up is what tells the watcher the item is gone.
    if (GVariant* reply = Call(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "ReleaseName", g_variant_new("(s)", busName_.c_str()), "(u)"))
      g_variant_unref(reply);
  }
  g_object_unref(bus_);
}

void StatusNotifierItem::SetToolTip(const std::string& text) {
  if (text == toolTip_) return;
  toolTip_ = text;
  Emit("NewToolTip");
}

void StatusNotifierItem::Emit(const char* signal) {
  g_dbus_connection_emit_signal(bus_, nullptr, kItemPath, kItemInterface, signal, nullptr, nullptr);
}

void StatusNotifierItem::OnMethod(GDBusConnection*, const char*, const char*, const char*,
                                  const char* method, GVariant*, GDBusMethodInvocation* invocation,
                                  gpointer self) {
  g_dbus_method_invocation_return_value(invocation, nullptr);
  // The primary activation opens the window; there is no menu and nothing to scroll.
  if (std::strcmp(method, "Activate") == 0) {
    std::function<void()> activate = static_cast<StatusNotifierItem*>(self)->activate_;  // may end the item
    if (activate) activate();
  }
}

GVariant* StatusNotifierItem::OnProperty(GDBusConnection*, const char*, const char*, const char*,
                                         const char* name, GError**, gpointer self) {
  return static_cast<StatusNotifierItem*>(self)->Property(name);
}

GVariant* StatusNotifierItem::Property(const std::string& name) const {
  if (name == "Category") return g_variant_new_string("Communications");
  if (name == "Id") return g_variant_new_string("vumoClient");
  if (name == "Title") return g_variant_new_string(platform::TableText(platform::Text::kAppTitle).c_str());
  if (name == "Status") return g_variant_new_string("Active");
  if (name == "WindowId") return g_variant_new_int32(0);
  if (name == "IconName") return g_variant_new_string(iconName_.c_str());
  if (name == "IconPixmap") return Pixmaps(icons_);
  if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (name == "ToolTip")
    return g_variant_new("(s@a(iiay)ss)", "", Pixmaps({}), platform::TableText(platform::Text::kAppTitle).c_str(), toolTip_.c_str());
  return nullptr;
}

}  // namespace app
