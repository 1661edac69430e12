#include "app/webkit_bridge_wx.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app/page_keys.h"
#include "app/wx_text.h"

namespace app {
namespace {

gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return TRUE;  // no context menu
}

PageKey KeyOf(guint keyval) {
  switch (keyval) {
    case GDK_KEY_Tab: case GDK_KEY_ISO_Left_Tab: case GDK_KEY_KP_Tab: return PageKey::Tab;
    case GDK_KEY_Return: case GDK_KEY_KP_Enter: return PageKey::Enter;
    case GDK_KEY_Escape: return PageKey::Escape;
    case GDK_KEY_F5: return PageKey::F5;
    case GDK_KEY_Up: case GDK_KEY_Down: case GDK_KEY_Left: case GDK_KEY_Right:
    case GDK_KEY_KP_Up: case GDK_KEY_KP_Down: case GDK_KEY_KP_Left: case GDK_KEY_KP_Right:
      return PageKey::Arrow;
    case GDK_KEY_Page_Up: case GDK_KEY_KP_Page_Up: return PageKey::PageUp;
    case GDK_KEY_Page_Down: case GDK_KEY_KP_Page_Down: return PageKey::PageDown;
    case GDK_KEY_Home: case GDK_KEY_KP_Home: return PageKey::Home;
    case GDK_KEY_End: case GDK_KEY_KP_End: return PageKey::End;
    case GDK_KEY_space: case GDK_KEY_KP_Space: return PageKey::Space;
    default: return PageKey::Other;
  }
}

GtkWidget* FindMenuBar(GtkWidget* widget) {
  if (GTK_IS_MENU_BAR(widget)) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget* found = nullptr;
  for (GList* child = children; child && !found; child = child->next)
    found = FindMenuBar(static_cast<GtkWidget*>(child->data));
  g_list_free(children);
  return found;
}

// The desktop's key for the menu bar (F10 unless the user's settings say otherwise).
bool IsMenuBarKey(GtkWidget* widget, const GdkEventKey* event) {
  gchar* accel = nullptr;
  g_object_get(gtk_widget_get_settings(widget), "gtk-menu-bar-accel", &accel, nullptr);
  guint key = 0;
  GdkModifierType mods = GdkModifierType(0);
  if (accel) gtk_accelerator_parse(accel, &key, &mods);
  g_free(accel);
  guint held = event->state & gtk_accelerator_get_default_mod_mask();
  return key != 0 && gdk_keyval_to_lower(event->keyval) == gdk_keyval_to_lower(key) && held == mods;
}

// The frame's mnemonics, accelerators and menu bar key, as the window itself would handle them
// had the page not had the focus. True when one of them took the key.
bool ActivateFrameKey(GtkWidget* page, GdkEventKey* event) {
  GtkWidget* top = gtk_widget_get_toplevel(page);
  if (!GTK_IS_WINDOW(top)) return false;
  if (gtk_window_activate_key(GTK_WINDOW(top), event)) return true;
  if (!IsMenuBarKey(page, event)) return false;
  GtkWidget* bar = FindMenuBar(top);
  if (!bar) return false;
  gtk_menu_shell_select_first(GTK_MENU_SHELL(bar), FALSE);
  return true;
}

gboolean OnKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer) {
  if (ActivateFrameKey(widget, event)) return TRUE;
  guint mods = event->state & gtk_accelerator_get_default_mod_mask() & ~GDK_SHIFT_MASK;
  return PageMayHandleKey(KeyOf(event->keyval), mods == 0) ? FALSE : TRUE;
}

void OnProgress(WebKitWebView* view, GParamSpec*, gpointer data) {
  auto* callbacks = static_cast<WebKitCallbacks*>(data);
  double progress = webkit_web_view_get_estimated_load_progress(view);
  if (callbacks->progress) callbacks->progress(static_cast<long>(progress * 100), 100);
}

gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto* callbacks = static_cast<WebKitCallbacks*>(data);
  wxString message = W(webkit_script_dialog_get_message(dialog));
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      if (callbacks->alert) callbacks->alert(message);
      return TRUE;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(dialog, callbacks->confirm && callbacks->confirm(message));
      return TRUE;
    default:
      return FALSE;
  }
}

// A window asked for by script is never built: its address goes to the view (which posts what
// it does: it may open a program, which must not run inside WebKit's call), and the script gets
// null. (The toolkit's own handler hands WebKit back the same view, which is not a new one.)
// Pages have window.open replaced before this point (PageGuardScript); this covers what is left.
GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  auto* callbacks = static_cast<WebKitCallbacks*>(data);
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  const gchar* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (uri && *uri && callbacks->newWindow) callbacks->newWindow(uri);
  return nullptr;
}

// Only strings are messages of ours; anything else a page posts is dropped.
void OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* callbacks = static_cast<WebKitCallbacks*>(data);
  JSCValue* value = result ? webkit_javascript_result_get_js_value(result) : nullptr;
  if (!value || !jsc_value_is_string(value) || !callbacks->scriptMessage) return;
  gchar* text = jsc_value_to_string(value);
  std::string message = text ? text : "";
  g_free(text);
  callbacks->scriptMessage(message);
}

}  // namespace

WebKitConnections ConnectWebKit(wxWebView* view, const char* handler, WebKitCallbacks* callbacks) {
  WebKitConnections connections;
  connections.reserve(6);
  auto* native = static_cast<WebKitWebView*>(view->GetNativeBackend());
  if (!native) return connections;
  // Registered here rather than through the toolkit, whose registration runs a script and spins
  // the event loop until the page's process has started and answered.
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(native);
  std::string signal = std::string("script-message-received::") + handler;
  connections.emplace_back(content, signal.c_str(), G_CALLBACK(OnScriptMessage), callbacks);
  webkit_user_content_manager_register_script_message_handler(content, handler);
  g_signal_handlers_disconnect_matched(native, G_SIGNAL_MATCH_ID, g_signal_lookup("create", WEBKIT_TYPE_WEB_VIEW),
                                       0, nullptr, nullptr, nullptr);
  connections.emplace_back(native, "create", G_CALLBACK(OnCreate), callbacks);
  connections.emplace_back(native, "context-menu", G_CALLBACK(OnContextMenu), nullptr);
  connections.emplace_back(native, "key-press-event", G_CALLBACK(OnKeyPress), nullptr);
  connections.emplace_back(native, "notify::estimated-load-progress", G_CALLBACK(OnProgress), callbacks);
  connections.emplace_back(native, "script-dialog", G_CALLBACK(OnScriptDialog), callbacks);
  return connections;
}

std::optional<int> MainResourceStatus(wxWebView* view) {
  auto* native = static_cast<WebKitWebView*>(view->GetNativeBackend());
  if (!native) return std::nullopt;
  WebKitWebResource* resource = webkit_web_view_get_main_resource(native);
  WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
  if (!response) return std::nullopt;
  guint status = webkit_uri_response_get_status_code(response);
  if (status == 0) return std::nullopt;
  return static_cast<int>(status);
}

}  // namespace app
