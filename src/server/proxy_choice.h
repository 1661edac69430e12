#pragma once
// Which proxy carries a request of the transport (the XML-RPC post and the update download): the
// desktop's choice from GIO (platform/proxy_resolver.h), as the web view makes it, turned into
// libcurl's options. Hosts on this machine are always reached directly, without asking.
#include <curl/curl.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace server {

// What libcurl would take from the proxy environment variables for a URL of `scheme`
// ("http_proxy"; "https_proxy"/"HTTPS_PROXY" for https; then "all_proxy"/"ALL_PROXY"): nothing,
// a proxy it can use, or an address only a resolver understands (a "pac+" script or "wpad").
enum class EnvironmentProxy { kNone, kUsable, kUnusable };
EnvironmentProxy EnvironmentProxyFor(const std::string& scheme,
                                     const std::function<const char*(const char*)>& getenv = ::getenv);

struct ProxyChoice {
  enum class Kind {
    kDirect,       // no proxy at all, whatever the environment says
    kProxy,        // `proxy`, whatever the environment says
    kEnvironment,  // libcurl applies the environment variables (no_proxy included) as it would
  };
  Kind kind = Kind::kEnvironment;
  std::string proxy;  // kProxy: the proxy's address for libcurl
  bool operator==(const ProxyChoice&) const = default;
};

// The rule, over GIO's answer (`desktop`, nullopt when GIO could not tell):
// - the first entry libcurl can use decides: "direct://" is direct, unless the environment names
//   a usable proxy (GIO's resolver found none, as GNOME's settings say with mode "none": the
//   variables keep working as they always did); "http://", "https://", "socks4://" and
//   "socks4a://" are that proxy; "socks5://" and "socks://" become "socks5h://" (the proxy
//   resolves the name, as GIO's SOCKS5 does);
// - no answer, or none usable: the environment, unless its variable holds an address libcurl
//   cannot use (a PAC script meant for the resolver): then direct.
ProxyChoice ChooseProxy(const std::optional<std::vector<std::string>>& desktop, EnvironmentProxy environment);

// A proxy's address as the log shows it: without the user name and password it may carry.
std::string ProxyForLog(const std::string& uri);

// Decides the proxy of a request to `url` and sets CURLOPT_PROXY and CURLOPT_NOPROXY on `easy`.
// Asks GIO (at most the transport's connect time-out; `cancelled`, which may be empty, ends the
// wait), so it blocks the calling thread: a worker's, never the user-interface thread.
void ApplyProxy(CURL* easy, const std::string& url, const std::function<bool()>& cancelled);

}  // namespace server
