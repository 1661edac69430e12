/*
 * Reads the vendor's host names from the local-machine hive, one load per call, and falls back to
 * each name's built-in default.
 */
#include "server/deployment.h"

#include "platform/registry.h"

namespace server {
namespace {

std::string Value(const platform::RegistryHive& hive, const char* name, const char* fallback) {
  const platform::RegistryValue* value = hive.FindValue(kProductKey, name);
  // A missing value, a value that is not a string and an empty string all give the fallback.
  // UpdateTrustAnchor's fallback is "", which means no extra anchors.
  auto text = value ? platform::AsString(*value) : std::nullopt;
  return text && !text->empty() ? *text : fallback;
}

}  // namespace

Deployment LoadDeployment() {
  platform::RegistryHive hive = platform::LoadHive(platform::RegistryRoot::LocalMachine);
  return {Value(hive, "ServiceHost", "rpc.vumo-service.net"),
          Value(hive, "TestHost", "rpctest.vumo-service.net"),
          Value(hive, "ServiceDomain", "vumo-service.net"),
          Value(hive, "WebDomain", "quorvane.com"),
          Value(hive, "WebHost", "www.quorvane.com"),
          Value(hive, "UpdateTrustAnchor", "")};
}

}  // namespace server
