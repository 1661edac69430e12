/*
 * Takes the document's system environment for the given startup state and host, and replaces only
 * its scheduled-check registration with schedule::RegisterPeriodicCheck.
 */
#include "vumoctl/system_environment.h"

#include "schedule/scheduled_check.h"

namespace vumoctl {

engine::DocumentEnvironment SystemEnvironment(const engine::StartupState& startup,
                                              const server::HostInfo& host) {
  engine::DocumentEnvironment environment = engine::DocumentEnvironment::System(startup, host);
  environment.registerScheduledCheck = schedule::RegisterPeriodicCheck;
  return environment;
}

}  // namespace vumoctl
