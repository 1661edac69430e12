#pragma once
// An unattended check (the client started with "/auto" by the scheduler or the launcher) and the
// network. On a metered connection it is put off to a later start; with no network it first
// waits a while for one, then goes on as any check does (and fails as one without a network
// does). A check the user starts never waits and is never put off. Toolkit-free.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "engine/server_operation.h"
#include "server/cancellation.h"

namespace engine {

// What an unattended check asks of the network, and the time it waits by (injectable).
struct NetworkConditions {
  using Clock = std::chrono::steady_clock;
  std::function<bool()> reachable;  // a request to the endpoint can leave now; unset: it can
  std::function<bool()> metered;    // it would go over a metered connection; unset: it would not
  std::function<Clock::time_point()> now;                // unset: the steady clock
  std::function<void(std::chrono::milliseconds)> sleep;  // unset: the calling thread sleeps
  std::chrono::milliseconds maxWait = std::chrono::minutes(2);
  // How often the wait looks at the network and at its cancellation.
  std::chrono::milliseconds pollInterval = std::chrono::milliseconds(250);

  // What the desktop's network monitor says for the endpoint `url` (a host on this machine is
  // always reachable and never metered).
  static NetworkConditions ForEndpoint(const std::string& url);
};

// The operation `make` gives (made only when it is to run), behind the network's conditions:
// - a metered connection: the operation ends at its first Advance without making anything, and
//   the log says "unattended check put off: the connection is metered";
// - no network: the first Advance asks for a Send, which waits on its thread (a worker's for a
//   window) until the endpoint is reachable, at most `maxWait`; then the metered rule applies and
//   the operation is made, whether the network came back or not. `cancel` ends the wait within
//   a poll interval with server::CancelledError.
std::unique_ptr<ServerOperation> UnattendedOperation(
    NetworkConditions conditions, server::CancelToken cancel,
    std::function<std::unique_ptr<ServerOperation>()> make);

}  // namespace engine
