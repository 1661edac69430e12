// The desktop's settings portal for tests: owns org.freedesktop.portal.Desktop on the session bus
// and answers Settings.Read for "org.freedesktop.appearance" "color-scheme" with the number given
// on its command line (0 no preference, 1 dark, 2 light), wrapped as the portal wraps it. The file
// named second on the command line appears once the name is owned. It runs until it is killed.
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kIntrospection = R"(
<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read">
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/>
    </method>
    <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
  </interface>
</node>)";

guint32 g_scheme = 0;
std::string g_readyPath;

void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
            GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
  const gchar* space = nullptr;
  const gchar* key = nullptr;
  g_variant_get(parameters, "(&s&s)", &space, &key);
  if (std::strcmp(method, "Read") != 0 || std::strcmp(space, "org.freedesktop.appearance") != 0 ||
      std::strcmp(key, "color-scheme") != 0) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                               "Requested setting not found");
    return;
  }
  // Older portals wrap the value twice.
  GVariant* value = g_variant_new_variant(g_variant_new_variant(g_variant_new_uint32(g_scheme)));
  g_dbus_method_invocation_return_value(invocation, g_variant_new_tuple(&value, 1));
}

void OnNameAcquired(GDBusConnection*, const gchar*, gpointer) {
  if (FILE* file = std::fopen(g_readyPath.c_str(), "w")) std::fclose(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: settings_portal SCHEME READY-FILE\n");
    return 64;
  }
  g_scheme = static_cast<guint32>(std::atoi(argv[1]));
  g_readyPath = argv[2];
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return 1;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  static const GDBusInterfaceVTable vtable = {OnCall, nullptr, nullptr, {}};
  g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop", node->interfaces[0],
                                    &vtable, nullptr, nullptr, nullptr);
  g_bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE,
                               OnNameAcquired, nullptr, nullptr, nullptr);
  g_main_loop_run(g_main_loop_new(nullptr, FALSE));
  return 0;
}
