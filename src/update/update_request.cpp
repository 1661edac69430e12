/*
 * Turns the deployment values into the update request's address and fills in one run's settings on
 * this machine. UpdateHost swaps the service domain for the web domain while keeping any port,
 * UpdatePath adds the platform word, the version and the encoded source, and SystemRunSettings
 * combines these with the host's user agent, the temporary folder and the trust anchor.
 */
#include "update/update_request.h"

#include "platform/folders.h"
#include "platform/product.h"
#include "platform/text.h"
#include "server/server_connection.h"

namespace update {
namespace {

// Splits "host:port" (and "[v6]:port"); the port part keeps its colon.
std::pair<std::string, std::string> SplitPort(const std::string& host) {
  // The last colon is the only candidate for a port; an empty host has none, so front() below is
  // never reached on it.
  size_t colon = host.rfind(':');
  if (colon == std::string::npos || host.find(']', colon) != std::string::npos) return {host, ""};
  // For example "rpc.example.net:8443" splits into "rpc.example.net" and ":8443", and "[::1]:80"
  // into "[::1]" and ":80", while "::1" and "[::1]" keep no port.
  if (host.front() != '[' && host.find(':') != colon) return {host, ""};  // a bare IPv6 address
  return {host.substr(0, colon), host.substr(colon)};
}

}  // namespace

std::string UpdateHost(const server::Deployment& deployment, bool testMode) {
  auto [name, port] = SplitPort(testMode ? deployment.testHost : deployment.serviceHost);
  const std::string& domain = deployment.serviceDomain;
  // The domain itself or a name under it ("rpc." + domain), never "xvumo-service.net".
  bool under = !domain.empty() && name.size() >= domain.size() &&
               platform::EqualsNoCase(std::string_view(name).substr(name.size() - domain.size()), domain) &&
               (name.size() == domain.size() || name[name.size() - domain.size() - 1] == '.');
  // The comparison ignores case and needs a dot before the suffix; the part before the domain, dot
  // included, stays in front of webDomain.
  if (under) name = name.substr(0, name.size() - domain.size()) + deployment.webDomain;
  return name + port;
}

std::string UpdatePath(const std::string& source) {
  return std::string("/vumo/update.php?PLAT=") + kPlatformWord + "&VERS=" + platform::kVersionText +
         "&SRCE=" + platform::PercentEncode(source);
}

std::string UpdateUrl(const server::Deployment& deployment, bool testMode, const std::string& source) {
  return "http://" + UpdateHost(deployment, testMode) + UpdatePath(source);
}

UpdateRunSettings SystemRunSettings(const std::string& source, bool testMode,
                                    const server::HostInfo& host) {
  server::Deployment deployment = server::LoadDeployment();
  UpdateRunSettings settings;
  settings.url = UpdateUrl(deployment, testMode, source);
  settings.userAgent = host.UserAgent();
  settings.tempFolder = platform::TemporaryDirectory();
  settings.extraAnchorFile = deployment.updateTrustAnchor;
  // The check captures its own copy of the URL, so it does not depend on the settings object it is
  // stored in.
  settings.connectionAvailable = [url = settings.url] { return server::EndpointReachable(url); };
  return settings;
}

}  // namespace update
