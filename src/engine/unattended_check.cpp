/*
 * Puts an operation behind a network gate. The first Advance does one of three things: it asks for
 * a Send that waits for the network, it declines on a metered connection, or it makes the wrapped
 * operation and hands every later call to it. The wait happens in Send, on the sending thread, and
 * runs at most once. After the wait, the gate goes on whether or not the network came back.
 */
#include "engine/unattended_check.h"

#include <algorithm>
#include <thread>

#include "platform/trace.h"
#include "server/server_connection.h"

namespace engine {
namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::seconds;

class UnattendedGate final : public ServerOperation {
 public:
  UnattendedGate(NetworkConditions conditions, server::CancelToken cancel,
                 std::function<std::unique_ptr<ServerOperation>()> make)
      : conditions_(std::move(conditions)), cancel_(std::move(cancel)), make_(std::move(make)) {}

  bool Advance() override {
    if (operation_) return operation_->Advance();
    // waited_ makes the wait a one-time detour: after it, the check proceeds even if the endpoint
    // is still unreachable.
    if (!waited_ && !Reachable()) {
      platform::LogNotice("unattended check: no network; waiting up to " + Seconds(conditions_.maxWait) +
                          " for it");
      return true;  // the wait is the next Send, on the sending thread
    }
    if (conditions_.metered && conditions_.metered()) {
      platform::LogNotice("unattended check put off: the connection is metered");
      return false;
    }
    operation_ = make_();
    return operation_->Advance();
  }

  void Send() override {
    if (operation_) return operation_->Send();
    // Set before waiting, so the next Advance goes on even when this wait times out.
    waited_ = true;
    NetworkConditions::Clock::time_point start = Now();
    NetworkConditions::Clock::time_point deadline = start + conditions_.maxWait;
    while (!Reachable()) {
      // Looked at on every round, so a cancellation ends the wait within one poll interval.
      if (cancel_ && cancel_->Cancelled()) throw server::CancelledError();
      NetworkConditions::Clock::time_point now = Now();
      if (now >= deadline) {
        platform::LogNotice("unattended check: still no network after " + Seconds(conditions_.maxWait));
        return;
      }
      // Never sleeps past the deadline: with 100 ms left and a 250 ms interval, it sleeps 100 ms.
      Sleep(std::min(conditions_.pollInterval, duration_cast<milliseconds>(deadline - now)));
    }
    platform::LogNotice("unattended check: the network is back after " +
                        Seconds(duration_cast<milliseconds>(Now() - start)));
  }

 private:
  // An unset probe counts as reachable, so the gate then never waits.
  bool Reachable() const { return !conditions_.reachable || conditions_.reachable(); }
  NetworkConditions::Clock::time_point Now() const {
    return conditions_.now ? conditions_.now() : NetworkConditions::Clock::now();
  }
  void Sleep(milliseconds time) const {
    if (conditions_.sleep)
      conditions_.sleep(time);
    else
      std::this_thread::sleep_for(time);
  }
  // Truncates to whole seconds: 1999 ms prints as "1 s".
  static std::string Seconds(milliseconds time) {
    return std::to_string(duration_cast<seconds>(time).count()) + " s";
  }

  NetworkConditions conditions_;
  server::CancelToken cancel_;
  std::function<std::unique_ptr<ServerOperation>()> make_;
  std::unique_ptr<ServerOperation> operation_;
  bool waited_ = false;
};

}  // namespace

NetworkConditions NetworkConditions::ForEndpoint(const std::string& url) {
  NetworkConditions conditions;
  conditions.reachable = [url] { return server::EndpointReachable(url); };
  conditions.metered = [url] { return server::EndpointMetered(url); };
  return conditions;
}

std::unique_ptr<ServerOperation> UnattendedOperation(
    NetworkConditions conditions, server::CancelToken cancel,
    std::function<std::unique_ptr<ServerOperation>()> make) {
  return std::make_unique<UnattendedGate>(std::move(conditions), std::move(cancel), std::move(make));
}

}  // namespace engine
