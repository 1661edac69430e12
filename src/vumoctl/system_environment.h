#pragma once
// The document's environment for vumoctl's commands: the client's own, with the periodic check
// registered as the client registers it.
#include "engine/murmex_doc.h"
#include "server/host_info.h"

namespace vumoctl {

engine::DocumentEnvironment SystemEnvironment(const engine::StartupState& startup,
                                              const server::HostInfo& host);

}  // namespace vumoctl
