#pragma once
// What the waiting thread does while a request is in flight. The application installs a pump
// that only repaints its windows (it must never deliver user input, so no command can start
// while a request runs); without one the thread just waits. Set on the user-interface thread
// before any request; called on the thread that makes the request.
#include <functional>

namespace server {

void SetTransportPump(std::function<void()> pump);
void RunTransportPump();

}  // namespace server
