#pragma once
// Whether the machine is on a network. Safe from any thread.
#include <string_view>

namespace platform {

// True when a network interface other than the loopback is up and has an address.
bool IsNetworkUp();

// True for "localhost", 127.0.0.0/8 and ::1 (with or without brackets): endpoints that need no
// network.
bool IsLoopbackHost(std::string_view host);

}  // namespace platform
