#pragma once
// What wxWebView does not expose, taken from the WebKitGTK view underneath: load progress, the
// main resource's HTTP status, the key filter, no context menu, script alerts as message boxes,
// and new-window requests, which never build a window.
#include <wx/webview.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/signal_connection.h"

namespace app {

struct WebKitCallbacks {
  std::function<void(long progress, long maximum)> progress;
  std::function<void(const wxString& message)> alert;
  std::function<bool(const wxString& message)> confirm;
  // A page asked for a new window (window.open, with or without features) for this address.
  // Called inside WebKit's signal: the receiver posts what it does (it may start a program).
  std::function<void(const std::string& url)> newWindow;
  // A page posted a string to the script message handler.
  std::function<void(const std::string& message)> scriptMessage;
};

// The handlers ConnectWebKit connected; they are disconnected when it goes, so it must go before
// the callbacks and whatever they reach.
using WebKitConnections = std::vector<platform::SignalConnection>;

// Connects the native signals of `view` (a WebKitGTK view) and registers the script message
// handler `handler` (window.webkit.messageHandlers.<handler>), without waiting for the page's
// process. A key press inside the page goes to the frame's menus and accelerators first; the page
// acts only on the keys PageMayHandleKey lets through.
[[nodiscard]] WebKitConnections ConnectWebKit(wxWebView* view, const char* handler,
                                              WebKitCallbacks* callbacks);

// The HTTP status of the main resource just loaded; nothing for pages without one (res:, file:).
std::optional<int> MainResourceStatus(wxWebView* view);

}  // namespace app
