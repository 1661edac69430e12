#pragma once
// Where the client asks for an update: the vendor's web host for this platform, version and
// source.
#include <string>

#include "server/deployment.h"
#include "server/host_info.h"
#include "update/update_worker.h"

namespace update {

// The platform word the vendor's update page knows this client's downloads by.
inline constexpr const char* kPlatformWord = "linux";

// The endpoint's host for the mode (service host, or test host in test mode) with the service
// domain at its end replaced by the vendor's web domain; a port it carries is kept.
std::string UpdateHost(const server::Deployment& deployment, bool testMode);

// "/vumo/update.php?PLAT=linux&VERS=0120&SRCE=<source, percent-encoded>".
std::string UpdatePath(const std::string& source);

// The full request address, on plain HTTP.
std::string UpdateUrl(const server::Deployment& deployment, bool testMode, const std::string& source);

// A run's settings on this machine: the request from the deployment values, the user agent of
// `host`, the temporary folder, the extra trust anchor, and the endpoint's connection check.
UpdateRunSettings SystemRunSettings(const std::string& source, bool testMode,
                                    const server::HostInfo& host);

}  // namespace update
