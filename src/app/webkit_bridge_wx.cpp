#include "app/webkit_bridge_wx.h"

#include <gdk/gdkkeysyms.h>
#include <webkit2/webkit2.h>

#include "app/wx_text.h"

namespace app {
namespace {

gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return TRUE;  // no context menu
}

gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer) {
  return PageMayHandleKey(event->keyval) ? FALSE : TRUE;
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

}  // namespace

bool PageMayHandleKey(unsigned keyval) {
  switch (keyval) {
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_Escape:
    case GDK_KEY_F5:
      return true;
    default:
      return false;
  }
}

void ConnectWebKit(wxWebView* view, WebKitCallbacks* callbacks) {
  auto* native = static_cast<WebKitWebView*>(view->GetNativeBackend());
  if (!native) return;
  g_signal_connect(native, "context-menu", G_CALLBACK(OnContextMenu), nullptr);
  g_signal_connect(native, "key-press-event", G_CALLBACK(OnKeyPress), nullptr);
  g_signal_connect(native, "notify::estimated-load-progress", G_CALLBACK(OnProgress), callbacks);
  g_signal_connect(native, "script-dialog", G_CALLBACK(OnScriptDialog), callbacks);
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
