#pragma once
// What wxWebView does not expose, taken from the WebKitGTK view underneath: load progress, the
// main resource's HTTP status, the key filter, no context menu, script alerts as message boxes.
#include <wx/webview.h>

#include <functional>
#include <optional>

namespace app {

struct WebKitCallbacks {
  std::function<void(long progress, long maximum)> progress;
  std::function<void(const wxString& message)> alert;
  std::function<bool(const wxString& message)> confirm;
};

// Connects the native signals of `view` (a WebKitGTK view).
void ConnectWebKit(wxWebView* view, WebKitCallbacks* callbacks);

// The HTTP status of the main resource just loaded; nothing for pages without one (res:, file:).
std::optional<int> MainResourceStatus(wxWebView* view);

// The keys a page may act on: Tab, Enter, Escape and F5. Every other key press is swallowed, so
// the browser's own shortcuts (Backspace, Ctrl+N, Ctrl+P, Ctrl+F...) do nothing.
bool PageMayHandleKey(unsigned keyval);

}  // namespace app
