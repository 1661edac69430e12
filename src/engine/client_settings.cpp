/*
 * Reads the user's settings afresh on every call and passes them to the host info. A setting
 * changed between calls therefore shows in the next description or source manufacturer.
 */
#include "engine/client_settings.h"

namespace engine {

server::ClientSettings ClientSettingsOf(const store::Settings& settings) {
  // Members of ClientSettings not named here keep their default values.
  return {.computerMaker = settings.Get(store::Setting::kComputerMaker),
          .userId = settings.Get(store::Setting::kUserId),
          .originalManufacturer = settings.Get(store::Setting::kOriginalManufacturer)};
}

server::ClientInfo DescribeClient(const server::HostInfo& host, const store::Settings& settings) {
  return host.BuildClientInfo(ClientSettingsOf(settings));
}

// The host info chooses the code; the setting is only its input.
std::string SourceManufacturerOf(const server::HostInfo& host, const store::Settings& settings) {
  return host.SourceManufacturerCode(settings.Get(store::Setting::kOriginalManufacturer));
}

}  // namespace engine
