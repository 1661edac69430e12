// A desktop notification server for tests: owns org.freedesktop.Notifications on the session
// bus and appends one line per notification to the file named on its command line:
//   <app name> TAB <summary> TAB <body>
// The file appears (empty) once the names are owned. It runs until it is killed.
//   --click       answers each notification with the "default" action, as a user clicking it
//   --tray        is also a StatusNotifierWatcher with a host: a registered item is recorded as
//                 "item" TAB <title> TAB <tool tip text>
//   --tray-click  activates each registered item, as a click on the panel icon would
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kIntrospection = R"(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>)";

constexpr const char* kWatcherIntrospection = R"xml(
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
  </interface>
</node>)xml";

std::string g_recordPath;
bool g_click = false, g_tray = false, g_trayClick = false;
guint32 g_lastId = 0;

void Record(const char* app, const char* summary, const char* body) {
  if (FILE* file = std::fopen(g_recordPath.c_str(), "a")) {
    std::fprintf(file, "%s\t%s\t%s\n", app, summary, body);
    std::fclose(file);
  }
}

void Emit(GDBusConnection* connection, const char* sender, const char* signal, GVariant* args) {
  g_dbus_connection_emit_signal(connection, sender, "/org/freedesktop/Notifications",
                                "org.freedesktop.Notifications", signal, args, nullptr);
}

void OnCall(GDBusConnection* connection, const char* sender, const char*, const char*,
            const char* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
  if (std::strcmp(method, "GetCapabilities") == 0) {
    const char* caps[] = {"body", "actions", nullptr};
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(@as)", g_variant_new_strv(caps, -1)));
  } else if (std::strcmp(method, "GetServerInformation") == 0) {
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(ssss)", "recorder", "vumo-tests", "1", "1.2"));
  } else if (std::strcmp(method, "Notify") == 0) {
    const char *app = nullptr, *summary = nullptr, *body = nullptr;
    g_variant_get(parameters, "(&su&s&s&sasa{sv}i)", &app, nullptr, nullptr, &summary, &body,
                  nullptr, nullptr, nullptr);
    Record(app, summary, body);
    guint32 id = ++g_lastId;
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    if (g_click) Emit(connection, sender, "ActionInvoked", g_variant_new("(us)", id, "default"));
  } else if (std::strcmp(method, "CloseNotification") == 0) {
    guint32 id = 0;
    g_variant_get(parameters, "(u)", &id);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    Emit(connection, sender, "NotificationClosed", g_variant_new("(uu)", id, 3u));
  } else {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                               method);
  }
}

// Reads the item's tool tip and records it; then clicks the item when asked to.
void OnToolTip(GObject* source, GAsyncResult* result, gpointer owner) {
  auto* item = static_cast<std::string*>(owner);
  auto* connection = G_DBUS_CONNECTION(source);
  if (GVariant* reply = g_dbus_connection_call_finish(connection, result, nullptr)) {
    GVariant* tip = nullptr;
    g_variant_get(reply, "(v)", &tip);
    const char *title = "", *text = "";
    if (g_variant_is_of_type(tip, G_VARIANT_TYPE("(sa(iiay)ss)")))
      g_variant_get(tip, "(&sa(iiay)&s&s)", nullptr, nullptr, &title, &text);
    Record("item", title, text);
    g_variant_unref(tip);
    g_variant_unref(reply);
  }
  if (g_trayClick)
    g_dbus_connection_call(connection, item->c_str(), "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                           "Activate", g_variant_new("(ii)", 0, 0), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                           nullptr, nullptr, nullptr);
  delete item;
}

void OnWatcherCall(GDBusConnection* connection, const char* sender, const char*, const char*,
                   const char* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (std::strcmp(method, "RegisterStatusNotifierItem") != 0) return;
  const char* service = nullptr;
  g_variant_get(parameters, "(&s)", &service);
  // The item is reached by the name it registered, or by its sender when it gave a path.
  auto* item = new std::string(service[0] == '/' ? sender : service);
  g_dbus_connection_call(connection, item->c_str(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties",
                         "Get", g_variant_new("(ss)", "org.kde.StatusNotifierItem", "ToolTip"),
                         G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, OnToolTip, item);
}

GVariant* OnWatcherProperty(GDBusConnection*, const char*, const char*, const char*, const char* name,
                            GError**, gpointer) {
  if (std::strcmp(name, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
  if (std::strcmp(name, "ProtocolVersion") == 0) return g_variant_new_int32(0);
  return g_variant_new_strv(nullptr, 0);
}

void OnBus(GDBusConnection* connection, const char*, gpointer info) {
  static const GDBusInterfaceVTable vtable = {OnCall, nullptr, nullptr, {}};
  g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications",
                                    static_cast<GDBusNodeInfo*>(info)->interfaces[0], &vtable,
                                    nullptr, nullptr, nullptr);
  if (!g_tray) return;
  static const GDBusInterfaceVTable watcher = {OnWatcherCall, OnWatcherProperty, nullptr, {}};
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherIntrospection, nullptr);
  g_dbus_connection_register_object(connection, "/StatusNotifierWatcher", node->interfaces[0], &watcher,
                                    nullptr, nullptr, nullptr);
  GError* error = nullptr;
  GVariant* owned = g_dbus_connection_call_sync(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
      nullptr, &error);
  if (!owned) std::exit(2);
  g_variant_unref(owned);
}

void OnName(GDBusConnection*, const char*, gpointer) {
  // The record file appears once the name is owned: a client started then finds the server.
  if (FILE* file = std::fopen(g_recordPath.c_str(), "a")) std::fclose(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: notification_recorder RECORD_FILE [--click] [--tray] [--tray-click]\n");
    return 64;
  }
  g_recordPath = argv[1];
  for (int i = 2; i < argc; ++i) {
    g_click = g_click || std::strcmp(argv[i], "--click") == 0;
    g_tray = g_tray || std::strcmp(argv[i], "--tray") == 0;
    g_trayClick = g_trayClick || std::strcmp(argv[i], "--tray-click") == 0;
  }
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_REPLACE,
                 OnBus, OnName, [](GDBusConnection*, const char*, gpointer) { std::exit(2); }, info,
                 nullptr);
  g_main_loop_run(g_main_loop_new(nullptr, FALSE));
}
