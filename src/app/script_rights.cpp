#include "app/script_rights.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>

#include "server/deployment.h"


namespace app {
namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The "host[:port]" of an http(s) address (user information dropped), lower case; "" for any
// other address.
std::string Authority(const std::string& url) {
  std::string lower = Lower(url);
  size_t start = lower.rfind("http://", 0) == 0 ? 7 : lower.rfind("https://", 0) == 0 ? 8 : std::string::npos;
  if (start == std::string::npos) return {};
  size_t end = lower.find_first_of("/?#\\", start);
  std::string authority = lower.substr(start, end == std::string::npos ? std::string::npos : end - start);
  size_t at = authority.rfind('@');
  return at == std::string::npos ? authority : authority.substr(at + 1);
}

// The path of a file: address, percent-decoded, without its query and fragment.
std::string FilePath(const std::string& url) {
  std::string encoded = url.substr(7, url.find_first_of("?#") == std::string::npos ? std::string::npos : url.find_first_of("?#") - 7);
  std::string path;
  for (size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] == '%' && i + 2 < encoded.size() && std::isxdigit(static_cast<unsigned char>(encoded[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(encoded[i + 2]))) {
      path += static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      path += encoded[i];
    }
  }
  return path;
}

bool InDomain(const std::string& host, const std::string& domain) {
  if (domain.empty()) return false;
  return host == domain || (host.size() > domain.size() && host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
                            host[host.size() - domain.size() - 1] == '.');
}

}  // namespace

ScriptRights InstalledScriptRights(bool testMode, const std::string& programDirectory) {
  server::Deployment deployment = server::LoadDeployment();
  return {{Lower(testMode ? deployment.testHost : deployment.serviceHost)}, Lower(deployment.serviceDomain),
          programDirectory + "/messages/"};
}

bool MayUseScriptObject(const std::string& url, const ScriptRights& rights) {
  if (Lower(url).rfind("res://", 0) == 0) return true;
  if (Lower(url).rfind("file://", 0) == 0) {
    std::string path = FilePath(url);
    return !rights.localFolder.empty() && path.rfind(rights.localFolder, 0) == 0 && path.find("/../") == std::string::npos;
  }
  std::string authority = Authority(url);
  if (authority.empty()) return false;
  if (std::find(rights.hosts.begin(), rights.hosts.end(), authority) != rights.hosts.end()) return true;
  return InDomain(authority.substr(0, authority.rfind(':') == std::string::npos ? authority.size() : authority.rfind(':')),
                  Lower(rights.domain));
}

std::string ScriptRightsFunction(const ScriptRights& rights) {
  std::string hosts = "[";
  for (const std::string& host : rights.hosts) hosts += (hosts.size() > 1 ? "," : "") + JsString(host);
  hosts += "]";
  return "function (l) {\n"
         "  if (l.protocol === 'res:') return true;\n"
         "  var folder = " + JsString(rights.localFolder) + ";\n"
         "  if (l.protocol === 'file:') return folder !== '' && decodeURIComponent(l.pathname).indexOf(folder) === 0;\n"
         "  if (l.protocol !== 'http:' && l.protocol !== 'https:') return false;\n"
         "  var domain = " + JsString(Lower(rights.domain)) + ", host = l.hostname.toLowerCase();\n"
         "  if (" + hosts + ".indexOf(l.host.toLowerCase()) >= 0) return true;\n"
         "  return domain !== '' && (host === domain || host.slice(-domain.length - 1) === '.' + domain);\n"
         "}";
}

bool AcceptScriptCall(const ScriptCall& call, const std::string& pageUrl, const ScriptRights& rights) {
  if (call.name == kNewWindowMessage) return true;
  return call.fromScriptObject && MayUseScriptObject(pageUrl, rights);
}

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
