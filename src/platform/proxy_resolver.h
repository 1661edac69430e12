#pragma once
// The desktop's proxy for a request, from GIO's GProxyResolver: the desktop's settings (GNOME,
// KDE), the proxy environment variables or a PAC script, as the web view chooses them. The
// resolvers come from glib-networking (libproxy's, GNOME's); without it GIO knows no proxies.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// GIO's answer for `url`: the proxies to try, best first, as URIs ("direct://" for none,
// "http://host:port", "socks5://host:port", ...). nullopt when GIO cannot tell: it has only its
// dummy resolver, the lookup failed, no answer came within `timeout` (a PAC script's server that
// does not answer), or `cancelled` (may be empty, looked at every 50 ms) said so first. Blocks
// the calling thread while it waits, so never call it on the user-interface thread. Any thread.
std::optional<std::vector<std::string>> DesktopProxiesFor(const std::string& url,
                                                          std::chrono::milliseconds timeout,
                                                          const std::function<bool()>& cancelled);

}  // namespace platform
