/*
 * Keeps one process-wide pump in a function-local static; running it does nothing until a pump is
 * set.
 */
#include "server/transport_pump.h"

#include <utility>

namespace server {
namespace {

std::function<void()>& Pump() {
  static std::function<void()> pump;
  return pump;
}

}  // namespace

void SetTransportPump(std::function<void()> pump) { Pump() = std::move(pump); }

void RunTransportPump() {
  if (Pump()) Pump()();
}

}  // namespace server
