/*
 * Decides how one libcurl transfer reaches its server. ApplyProxy sends loopback hosts direct. For
 * any other host it asks the desktop for a proxy list (bounded by the connect time-out), reads the
 * environment variables, lets ChooseProxy pick, and writes the result into CURLOPT_PROXY and
 * CURLOPT_NOPROXY. The helpers turn GIO's URIs into libcurl addresses and strip credentials before
 * logging.
 */
#include "server/proxy_choice.h"

#include <chrono>

#include "platform/network.h"
#include "platform/proxy_resolver.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "server/http_post.h"
#include "server/server_connection.h"

namespace server {
namespace {

// The scheme of a proxy address in lower case; "" when it names none.
std::string SchemeOf(const std::string& address) {
  size_t at = address.find("://");
  return at == std::string::npos ? "" : platform::ToLowerAscii(address.substr(0, at));
}

bool CurlProxyScheme(const std::string& scheme) {
  return scheme == "http" || scheme == "https" || scheme == "socks4" || scheme == "socks4a" ||
         scheme == "socks5" || scheme == "socks5h";
}

// GIO's proxy URI as libcurl's proxy address; "" when libcurl has no such proxy.
std::string CurlProxyFor(const std::string& uri) {
  std::string scheme = SchemeOf(uri);
  std::string rest = uri.substr(scheme.size());
  if (scheme == "socks" || scheme == "socks5") return "socks5h" + rest;
  if (scheme == "http" || scheme == "https" || scheme == "socks4" || scheme == "socks4a") return uri;
  return "";
}

std::string Describe(const ProxyChoice& choice) {
  switch (choice.kind) {
    case ProxyChoice::Kind::kDirect: return "direct";
    case ProxyChoice::Kind::kProxy: return ProxyForLog(choice.proxy);
    case ProxyChoice::Kind::kEnvironment: return "the environment's";
  }
  return "";
}

}  // namespace

EnvironmentProxy EnvironmentProxyFor(const std::string& scheme,
                                     const std::function<const char*(const char*)>& getenv) {
  std::vector<const char*> names;
  if (scheme == "http") names = {"http_proxy"};  // libcurl never reads HTTP_PROXY
  if (scheme == "https") names = {"https_proxy", "HTTPS_PROXY"};
  // The scheme's own names come first, so they win over all_proxy. Any other scheme consults only
  // all_proxy and ALL_PROXY.
  names.insert(names.end(), {"all_proxy", "ALL_PROXY"});
  for (const char* name : names) {
    const char* value = getenv(name);
    // Unset and empty variables are skipped, and the first non-empty one decides.
    if (!value || !*value) continue;
    std::string proxyScheme = SchemeOf(value);
    // libcurl takes an address without a scheme as an HTTP proxy.
    return proxyScheme.empty() || CurlProxyScheme(proxyScheme) ? EnvironmentProxy::kUsable
                                                                : EnvironmentProxy::kUnusable;
  }
  return EnvironmentProxy::kNone;
}

std::string ProxyForLog(const std::string& uri) {
  size_t start = uri.find("://");
  start = start == std::string::npos ? 0 : start + 3;
  size_t end = uri.find_first_of("/?#", start);
  size_t at = uri.rfind('@', end);
  if (at == std::string::npos || at < start) return uri;
  return uri.substr(0, start) + uri.substr(at + 1);
}

ProxyChoice ChooseProxy(const std::optional<std::vector<std::string>>& desktop, EnvironmentProxy environment) {
  if (desktop) {
    for (const std::string& uri : *desktop) {
      // A "direct" entry stops the search, so proxies listed after it are never used.
      if (SchemeOf(uri) == "direct") {
        if (environment == EnvironmentProxy::kUsable) return {ProxyChoice::Kind::kEnvironment, ""};
        return {ProxyChoice::Kind::kDirect, ""};
      }
      std::string proxy = CurlProxyFor(uri);
      if (!proxy.empty()) return {ProxyChoice::Kind::kProxy, proxy};
    }
  }
  if (environment == EnvironmentProxy::kUnusable) return {ProxyChoice::Kind::kDirect, ""};
  return {ProxyChoice::Kind::kEnvironment, ""};
}

void ApplyProxy(CURL* easy, const std::string& url, const std::function<bool()>& cancelled) {
  std::optional<UrlParts> parts = SplitUrl(url);
  ProxyChoice choice{ProxyChoice::Kind::kDirect, ""};
  // A URL that cannot be parsed is still looked up, with "" as its scheme. Only a parsed loopback
  // host skips the wait.
  if (!parts || !platform::IsLoopbackHost(UrlHost(url))) {
    auto timeout = std::chrono::seconds(CurrentTransportTimeouts().connectSeconds);
    choice = ChooseProxy(platform::DesktopProxiesFor(url, timeout, cancelled),
                         EnvironmentProxyFor(parts ? parts->scheme : ""));
  }
  switch (choice.kind) {
    case ProxyChoice::Kind::kDirect:
      // An empty proxy together with NOPROXY "*" also stops libcurl from reading the proxy
      // environment variables.
      curl_easy_setopt(easy, CURLOPT_PROXY, "");
      curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
      break;
    case ProxyChoice::Kind::kProxy:
      // GIO has applied the exclusions of its configuration already.
      curl_easy_setopt(easy, CURLOPT_PROXY, choice.proxy.c_str());
      // An empty NOPROXY overrides any no_proxy variable, so this proxy carries every host.
      curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
      break;
    case ProxyChoice::Kind::kEnvironment:
      // Neither option is set here, so libcurl reads the variables itself.
      break;
  }
  if (platform::LogEnabled(platform::LogLevel::kDebug))
    platform::LogDebug("proxy for " + url + ": " + Describe(choice));
}

}  // namespace server
