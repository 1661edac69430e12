#pragma once
// The client's description and source manufacturer as the host info gives them with the user's
// settings as they are at the call.
#include <string>

#include "server/host_info.h"
#include "store/settings.h"

namespace engine {

// "ComputerMfgr", "USID" and "OriginalManufacturer" of `settings`.
server::ClientSettings ClientSettingsOf(const store::Settings& settings);

// HostInfo::BuildClientInfo with those settings.
server::ClientInfo DescribeClient(const server::HostInfo& host, const store::Settings& settings);

// HostInfo::SourceManufacturerCode with the setting "OriginalManufacturer".
std::string SourceManufacturerOf(const server::HostInfo& host, const store::Settings& settings);

}  // namespace engine
