#pragma once
// Whether the machine is on a network, as the desktop sees it: GIO's GNetworkMonitor (fed by
// NetworkManager, the kernel's routes or the portal), with the network interfaces as the answer
// where GIO has no monitor that can tell. Safe from any thread; never blocks for long.
#include <optional>
#include <string_view>

namespace platform {

// GNetworkConnectivity's values.
enum class Connectivity { kLocal = 1, kLimited = 2, kPortal = 3, kFull = 4 };

// What a network monitor reports.
struct MonitorState {
  bool available = false;  // a network other than the loopback may be reached
  Connectivity connectivity = Connectivity::kLocal;
  bool metered = false;
};

// The rule: with a monitor, online when it reports full or limited connectivity or says a
// network is available; without one (nullopt), when `interfaceUp`.
bool IsOnline(const std::optional<MonitorState>& monitor, bool interfaceUp);

// True when a network interface other than the loopback is up and has an address.
bool IsInterfaceUp();

// GIO's monitor as it reports now; nullopt when GIO has none that can tell (only its base
// monitor, which always says "available").
std::optional<MonitorState> CurrentMonitorState();

// Online by IsOnline over the monitor, else the interfaces.
bool IsNetworkUp();

// The monitor says the connection is metered (false without a monitor).
bool IsNetworkMetered();

// Where the monitor's changes are taken in. By default (a program without a main loop: vumoctl,
// the launcher, the client without a display) it lives on a private main context that every
// query runs briefly first. A program whose thread runs the default main context (the client's
// GTK loop) calls this once on that thread before anything else asks about the network, and the
// monitor's changes then arrive through that loop.
void WatchNetworkFromMainLoop();

// True for "localhost", 127.0.0.0/8 and ::1 (with or without brackets): endpoints that need no
// network.
bool IsLoopbackHost(std::string_view host);

}  // namespace platform
