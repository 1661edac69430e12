#include "app/desktop_style_wx.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <wx/event.h>
#include <wx/settings.h>
#include <wx/window.h>

#include <cstring>

namespace app {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";
constexpr int kDepthLimit = 4;

// The portal's last answer (0 no preference, 1 dark, 2 light); nothing before it answered.
std::optional<uint32_t> g_scheme;

void Apply(uint32_t scheme) {
  g_scheme = scheme;
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  g_object_set(settings, "gtk-application-prefer-dark-theme", scheme == 1 ? TRUE : FALSE, nullptr);
  // The toolkit does not tell its windows of this change: they are told here, as of a change of
  // the system's colours, so the pictures drawn for the old style are drawn again.
  for (wxWindow* window : wxTopLevelWindows) {
    wxSysColourChangedEvent changed;
    changed.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(changed);
  }
}

void OnSettingChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                      GVariant* parameters, gpointer) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const gchar* space = nullptr;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
  if (std::strcmp(space, kNamespace) == 0 && std::strcmp(key, kKey) == 0)
    if (auto scheme = ColourSchemeOf(value)) Apply(*scheme);
  g_variant_unref(value);
}

void OnRead(GObject* bus, GAsyncResult* result, gpointer) {
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
  if (!reply) return;  // no portal: the toolkit's own theme decides
  if (auto scheme = ColourSchemeOf(reply)) Apply(*scheme);
  g_variant_unref(reply);
}

}  // namespace

std::optional<uint32_t> ColourSchemeOf(GVariant* value) {
  GVariant* current = g_variant_ref(value);
  for (int depth = 0; depth < kDepthLimit; ++depth) {
    GVariant* inner = nullptr;
    if (g_variant_is_of_type(current, G_VARIANT_TYPE_VARIANT))
      inner = g_variant_get_variant(current);
    else if (g_variant_is_of_type(current, G_VARIANT_TYPE("(v)")))
      inner = g_variant_get_child_value(current, 0);
    if (!inner) break;
    g_variant_unref(current);
    current = inner;
  }
  std::optional<uint32_t> scheme;
  if (g_variant_is_of_type(current, G_VARIANT_TYPE_UINT32) && g_variant_get_uint32(current) <= 2)
    scheme = g_variant_get_uint32(current);
  g_variant_unref(current);
  return scheme;
}

bool DarkStyle() {
  // The toolkit caches the theme's colours, so after a change of the portal's preference its
  // appearance would still tell the old style.
  if (g_scheme && *g_scheme != 0) return *g_scheme == 1;
  return wxSystemSettings::GetAppearance().IsDark();
}

void FollowDesktopColourScheme() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return;
  // The connection and the subscription live as long as the process.
  g_dbus_connection_signal_subscribe(bus, kPortal, kSettings, "SettingChanged", kPortalPath, nullptr,
                                     G_DBUS_SIGNAL_FLAGS_NONE, OnSettingChanged, nullptr, nullptr);
  g_dbus_connection_call(bus, kPortal, kPortalPath, kSettings, "Read",
                         g_variant_new("(ss)", kNamespace, kKey), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, OnRead, nullptr);
}

}  // namespace app
