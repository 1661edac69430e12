// A desktop notification server for tests: owns org.freedesktop.Notifications on the session
// bus and appends two lines per notification to the file named on its command line:
//   <app name> TAB <summary> TAB <body>
//   "hints" TAB <application icon> TAB <desktop-entry hint>
// The file appears (empty) once the names are owned. It runs until it is killed.
//   --click       answers each notification with the "default" action, as a user clicking it
//   --click-after-exit
//                 once the program that sent a notification has left the bus, activates the
//                 application its desktop-entry hint names through org.freedesktop.Application
//                 (the bus starts it when its service file says how), as GNOME does for a
//                 click then; recorded as "activated" TAB <name> TAB <its process id>, or
//                 "activation failed" TAB <name> TAB <error>
//   --tray        is also a StatusNotifierWatcher with a host: a registered item is recorded as
//                 "item" TAB <title> TAB <tool tip text>, and its icon as
//                 "icon" TAB <icon name> TAB <pixmap sizes, "16x16 22x22 ...">, a size marked
//                 "(blank)" or "(bad)" when its pixels are all transparent or do not fit it
//   --tray-click  activates each registered item, as a click on the panel icon would
//   --watcher-only
//                 the StatusNotifierWatcher alone (as --tray), without the notification server,
//                 so a test can start, end and restart the panel's watcher on its own
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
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
bool g_click = false, g_tray = false, g_trayClick = false, g_clickAfterExit = false, g_watcherOnly = false;
guint32 g_lastId = 0;

void Record(const char* app, const char* summary, const char* body) {
  if (FILE* file = std::fopen(g_recordPath.c_str(), "a")) {
    std::fprintf(file, "%s\t%s\t%s\n", app, summary, body);
    std::fclose(file);
  }
}

// The application's answer to the activation: its process id is recorded, to tell it apart
// from the program that sent the notification.
void OnActivated(GObject* source, GAsyncResult* result, gpointer owner) {
  auto* application = static_cast<std::string*>(owner);
  auto* connection = G_DBUS_CONNECTION(source);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(connection, result, &error);
  if (!reply) {
    Record("activation failed", application->c_str(), error ? error->message : "?");
    if (error) g_error_free(error);
  } else {
    g_variant_unref(reply);
    GVariant* pid = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetConnectionUnixProcessID", g_variant_new("(s)", application->c_str()), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    guint32 id = 0;
    if (pid) g_variant_get(pid, "(u)", &id), g_variant_unref(pid);
    Record("activated", application->c_str(), std::to_string(id).c_str());
  }
  delete application;
}

// The sender has left the bus: the click activates the application, started by the bus when
// it does not run.
void OnSenderGone(GDBusConnection* connection, const char*, gpointer owner) {
  auto* application = static_cast<std::string*>(owner);
  if (application->empty()) return;  // activated already
  std::string path = "/" + *application;
  for (char& c : path) c = c == '.' ? '/' : c;
  GVariantBuilder platformData;
  g_variant_builder_init(&platformData, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&platformData, "{sv}", "desktop-startup-id", g_variant_new_string("vumo-tests-activation"));
  g_dbus_connection_call(connection, application->c_str(), path.c_str(), "org.freedesktop.Application", "Activate",
                         g_variant_new("(a{sv})", &platformData), nullptr, G_DBUS_CALL_FLAGS_NONE, 30000, nullptr,
                         OnActivated, new std::string(*application));
  application->clear();
}

// Watches the sender of a notification (once per sender) for --click-after-exit.
void ActivateAfterExit(GDBusConnection* connection, const char* sender, const char* application) {
  static std::map<std::string, std::string*> watched;
  if (auto known = watched.find(sender); known != watched.end()) {
    *known->second = application;
    return;
  }
  auto* owner = new std::string(application);
  watched[sender] = owner;
  g_bus_watch_name_on_connection(connection, sender, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr, OnSenderGone, owner,
                                 nullptr);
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
    const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    GVariant* hints = nullptr;
    g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app, nullptr, &icon, &summary, &body, nullptr,
                  &hints, nullptr);
    const char* entry = "";
    g_variant_lookup(hints, "desktop-entry", "&s", &entry);
    Record(app, summary, body);
    Record("hints", icon, entry);
    guint32 id = ++g_lastId;
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    if (g_click) Emit(connection, sender, "ActionInvoked", g_variant_new("(us)", id, "default"));
    if (g_clickAfterExit && *entry) ActivateAfterExit(connection, sender, entry);
    g_variant_unref(hints);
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

// Records the item's icon name and the sizes of its pixmaps.
void OnItemProperties(GObject* source, GAsyncResult* result, gpointer) {
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  if (!reply) return Record("icon", "(no properties)", "");
  GVariant* properties = g_variant_get_child_value(reply, 0);
  const char* name = "";
  g_variant_lookup(properties, "IconName", "&s", &name);
  std::string sizes;
  if (GVariant* pixmaps = g_variant_lookup_value(properties, "IconPixmap", G_VARIANT_TYPE("a(iiay)"))) {
    for (size_t i = 0; i < g_variant_n_children(pixmaps); ++i) {
      gint32 width = 0, height = 0;
      GVariant* bytes = nullptr;
      g_variant_get_child(pixmaps, i, "(ii@ay)", &width, &height, &bytes);
      size_t length = 0;
      auto* argb = static_cast<const guint8*>(g_variant_get_fixed_array(bytes, &length, 1));
      bool fits = width > 0 && height > 0 && length == static_cast<size_t>(width) * height * 4;
      bool drawn = false;
      for (size_t at = 0; fits && at < length && !drawn; at += 4) drawn = argb[at] != 0;
      sizes += (sizes.empty() ? "" : " ") + std::to_string(width) + "x" + std::to_string(height) +
               (!fits ? "(bad)" : drawn ? "" : "(blank)");
      g_variant_unref(bytes);
    }
    g_variant_unref(pixmaps);
  }
  Record("icon", name, sizes.c_str());
  g_variant_unref(properties);
  g_variant_unref(reply);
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
                         "GetAll", g_variant_new("(s)", "org.kde.StatusNotifierItem"), G_VARIANT_TYPE("(a{sv})"),
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, OnItemProperties, nullptr);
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

void ServeWatcher(GDBusConnection* connection) {
  static const GDBusInterfaceVTable watcher = {OnWatcherCall, OnWatcherProperty, nullptr, {}};
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherIntrospection, nullptr);
  g_dbus_connection_register_object(connection, "/StatusNotifierWatcher", node->interfaces[0], &watcher,
                                    nullptr, nullptr, nullptr);
}

void OnBus(GDBusConnection* connection, const char*, gpointer info) {
  static const GDBusInterfaceVTable vtable = {OnCall, nullptr, nullptr, {}};
  g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications",
                                    static_cast<GDBusNodeInfo*>(info)->interfaces[0], &vtable,
                                    nullptr, nullptr, nullptr);
  if (!g_tray) return;
  ServeWatcher(connection);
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
    std::fprintf(stderr, "usage: notification_recorder RECORD_FILE [--click] [--click-after-exit] [--tray] "
                         "[--tray-click] [--watcher-only]\n");
    return 64;
  }
  g_recordPath = argv[1];
  for (int i = 2; i < argc; ++i) {
    g_click = g_click || std::strcmp(argv[i], "--click") == 0;
    g_tray = g_tray || std::strcmp(argv[i], "--tray") == 0;
    g_trayClick = g_trayClick || std::strcmp(argv[i], "--tray-click") == 0;
    g_clickAfterExit = g_clickAfterExit || std::strcmp(argv[i], "--click-after-exit") == 0;
    g_watcherOnly = g_watcherOnly || std::strcmp(argv[i], "--watcher-only") == 0;
  }
  auto lost = [](GDBusConnection*, const char*, gpointer) { std::exit(2); };
  if (g_watcherOnly) {
    // Queued behind a watcher that is still ending, as a restarted panel's is: the name comes
    // (and the record file appears) once that one has gone.
    g_bus_own_name(G_BUS_TYPE_SESSION, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
                   [](GDBusConnection* connection, const char*, gpointer) { ServeWatcher(connection); }, OnName,
                   nullptr, nullptr, nullptr);
    g_main_loop_run(g_main_loop_new(nullptr, FALSE));
  }
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_REPLACE,
                 OnBus, OnName, lost, info, nullptr);
  g_main_loop_run(g_main_loop_new(nullptr, FALSE));
}
