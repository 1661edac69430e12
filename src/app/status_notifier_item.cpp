#include "app/status_notifier_item.h"

#include <unistd.h>

#include <cstring>

#include "platform/trace.h"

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

GVariant* Pixmaps(const ItemPixmap& icon) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  if (icon.width > 0 && icon.argb.size() == static_cast<size_t>(icon.width) * icon.height * 4) {
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, icon.argb.data(), icon.argb.size(), 1);
    g_variant_builder_add(&builder, "(ii@ay)", icon.width, icon.height, bytes);
  }
  return g_variant_builder_end(&builder);
}

}  // namespace

std::unique_ptr<StatusNotifierItem> StatusNotifierItem::Create(const ItemPixmap& icon,
                                                               const std::string& toolTip,
                                                               std::function<void()> activate) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    if (error) g_error_free(error);
    return nullptr;  // no session bus: no watcher either
  }
  if (!WatcherWithHost(bus)) {
    g_object_unref(bus);
    return nullptr;
  }
  std::unique_ptr<StatusNotifierItem> item(new StatusNotifierItem(bus, icon, toolTip, std::move(activate)));
  if (!item->Register()) return nullptr;
  return item;
}

StatusNotifierItem::StatusNotifierItem(GDBusConnection* bus, ItemPixmap icon, std::string toolTip,
                                       std::function<void()> activate)
    : bus_(bus), icon_(std::move(icon)), toolTip_(std::move(toolTip)), activate_(std::move(activate)) {}

bool StatusNotifierItem::Register() {
  static const GDBusInterfaceVTable vtable = {OnMethod, OnProperty, nullptr, {}};
  GDBusInterfaceInfo* info = ItemInterface();
  if (!info) return false;
  objectId_ = g_dbus_connection_register_object(bus_, kItemPath, info, &vtable, this, nullptr, nullptr);
  if (objectId_ == 0) return false;
  // The well-known name StatusNotifierItem hosts expect; one item per process.
  busName_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
  GVariant* owned = Call(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "RequestName", g_variant_new("(su)", busName_.c_str(), 4u /* do not queue */), "(u)");
  if (!owned) return false;
  guint32 result = 0;
  g_variant_get(owned, "(u)", &result);
  g_variant_unref(owned);
  if (result != 1 /* primary owner */) return false;
  GVariant* done = Call(bus_, kWatcher, kWatcherPath, kWatcher, "RegisterStatusNotifierItem",
                        g_variant_new("(s)", busName_.c_str()), nullptr);
  if (!done) return false;
  g_variant_unref(done);
  return true;
}

StatusNotifierItem::~StatusNotifierItem() {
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
  if (name == "Title") return g_variant_new_string("VUMO Client");
  if (name == "Status") return g_variant_new_string("Active");
  if (name == "WindowId") return g_variant_new_int32(0);
  if (name == "IconName") return g_variant_new_string("");
  if (name == "IconPixmap") return Pixmaps(icon_);
  if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (name == "ToolTip")
    return g_variant_new("(s@a(iiay)ss)", "", Pixmaps(ItemPixmap{}), "VUMO Client", toolTip_.c_str());
  return nullptr;
}

}  // namespace app
