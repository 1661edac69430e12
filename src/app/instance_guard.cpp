/*
 * Names the main window's socket after a handle and asks a running first instance, through that
 * socket, whether it gives way.
 */
#include "app/instance_guard.h"

#include "platform/window_message.h"

namespace app {
namespace {

constexpr int kAskTimeoutMs = 1000;

}  // namespace

std::string MainWindowName(uint32_t handle) { return "VUMOClientMainWnd." + std::to_string(handle); }

bool AskRunningInstance(const platform::InstanceLock& lock) {
  // Without the shared block no window was published, so there is nobody to ask.
  if (!lock.HasBlock()) return false;
  auto answer = platform::SendWindowMessage(MainWindowName(lock.PublishedWindow()),
                                            {kInstanceRequest, 0, 0}, kAskTimeoutMs);
  return answer && *answer == 1;
}

}  // namespace app
