#pragma once
// The client's single instance: its lock's name, its main window's socket name and the request
// a second start sends the first. Toolkit-free; used on the user-interface thread.
#include <cstdint>
#include <string>

#include "platform/instance_lock.h"

namespace app {

inline constexpr const char* kInstanceGuid = "{5b0f7c2e-8d4a-4e61-9c3f-2a7d1e6b9f40}";

// The main window's socket name for a window handle.
std::string MainWindowName(uint32_t handle);

// WM_APP + 7: a second instance asks the first to give way (1) or to show itself (0).
inline constexpr uint32_t kInstanceRequest = 0x8000 + 7;

// Asks the first instance named in `lock` (1,000 ms) whether it gives way: true when it
// answered 1.
bool AskRunningInstance(const platform::InstanceLock& lock);

}  // namespace app
