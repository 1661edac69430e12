/*
 * Decides which page addresses may use the script object, from one ScriptRights, both in C++ for
 * calls the view receives and as generated JavaScript that the injected script runs at document
 * start. A res: address always passes. A file: address must lie under the local folder. An http or
 * https address must match a listed host exactly (with its port, if one is given) or lie in the
 * domain. It also makes the random token that marks the script object's own calls.
 */
#include "app/script_rights.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "platform/text.h"
#include "server/deployment.h"
#include "server/server_connection.h"

namespace app {
namespace {

// Matches the domain itself or any host under it: with domain "example.org", "a.example.org"
// passes because the character before the suffix is '.', but "badexample.org" fails on 'd'. An
// empty domain matches nothing.
bool InDomain(const std::string& host, const std::string& domain) {
  if (domain.empty()) return false;
  return host == domain || (host.size() > domain.size() && host.ends_with(domain) &&
                            host[host.size() - domain.size() - 1] == '.');
}

}  // namespace

// The domain is the same in both modes; only the exact host changes. Everything is lower-cased to
// match the lower-cased location.host in the generated function.
ScriptRights InstalledScriptRights(bool testMode, const std::string& programDirectory) {
  server::Deployment deployment = server::LoadDeployment();
  return {{platform::ToLowerAscii(testMode ? deployment.testHost : deployment.serviceHost)},
          platform::ToLowerAscii(deployment.serviceDomain), programDirectory + "/messages/"};
}

bool MayUseScriptObject(const std::string& url, const ScriptRights& rights) {
  // substr is safe on addresses shorter than four characters, and the scheme is compared without
  // regard to case.
  if (platform::ToLowerAscii(url.substr(0, 4)) == "res:") return true;  // the built-in pages
  std::optional<server::UrlParts> parts = server::SplitUrl(url);
  if (!parts) return false;
  // libcurl has resolved "." and ".." segments of the path already.
  if (parts->scheme == "file") return !rights.localFolder.empty() && parts->path.starts_with(rights.localFolder);
  if (parts->scheme != "http" && parts->scheme != "https") return false;
  // A port that is given must be listed with it, so "host:8080" does not match an entry "host".
  // The domain test below ignores the port.
  std::string authority = parts->port.empty() ? parts->host : parts->host + ":" + parts->port;
  return std::find(rights.hosts.begin(), rights.hosts.end(), authority) != rights.hosts.end() ||
         InDomain(parts->host, rights.domain);
}

std::string ScriptRightsFunction(const ScriptRights& rights) {
  std::string hosts = "[";
  // Builds a JavaScript array literal; a comma goes before every element after the first, since
  // the size is still 1 right after "[".
  for (const std::string& host : rights.hosts) hosts += (hosts.size() > 1 ? "," : "") + JsString(host);
  hosts += "]";
  // l.pathname is percent-encoded while the folder is plain text, so it is decoded before the
  // prefix test.
  return "function (l) {\n"
         "  if (l.protocol === 'res:') return true;\n"
         "  var folder = " + JsString(rights.localFolder) + ";\n"
         "  if (l.protocol === 'file:') return folder !== '' && decodeURIComponent(l.pathname).indexOf(folder) === 0;\n"
         "  if (l.protocol !== 'http:' && l.protocol !== 'https:') return false;\n"
         "  var domain = " + JsString(rights.domain) + ", host = l.hostname.toLowerCase();\n"
         "  if (" + hosts + ".indexOf(l.host.toLowerCase()) >= 0) return true;\n"
         "  return domain !== '' && (host === domain || host.slice(-domain.length - 1) === '.' + domain);\n"
         "}";
}

bool AcceptScriptCall(const ScriptCall& call, const std::string& pageUrl, const ScriptRights& rights) {
  // A new-window request is accepted from any page, with or without the token.
  if (call.name == kNewWindowMessage) return true;
  return call.fromScriptObject && MayUseScriptObject(pageUrl, rights);
}

// Four 32-bit draws, each printed as eight hex digits into a nine-byte buffer (terminator
// included), give a 32-character token.
std::string NewScriptToken() {
  std::random_device random;
  std::string token;
  for (int i = 0; i < 4; ++i) {
    char part[9];
    std::snprintf(part, sizeof part, "%08x", random());
    token += part;
  }
  return token;
}

}  // namespace app
