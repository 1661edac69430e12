#pragma once
// One instance per user: a lock file held with flock (released when the process dies) and an
// 8-byte shared block in the user's runtime folder. The block names the first instance's main
// window (a socket window, see platform/window_message.h) so a second start can ask it to give
// way. Toolkit-free; used on the user-interface thread.
#include <cstdint>
#include <string>

namespace app {

// The main window's socket name for a window handle.
std::string MainWindowName(uint32_t handle);

// WM_APP + 7: a second instance asks the first to give way (1) or to show itself (0).
inline constexpr uint32_t kInstanceRequest = 0x8000 + 7;

class InstanceLock {
 public:
  // `folder` defaults to the runtime folder.
  explicit InstanceLock(std::string guid = kGuid, std::string folder = "");
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  void Acquire();
  void Release();
  bool IsFirst() const { return isFirst_; }
  bool HasBlock() const { return block_ != nullptr; }

  // Writes the first instance's window handle into the block (first instance only).
  void PublishWindow(uint32_t handle);
  uint32_t PublishedWindow() const;

  // Asks the first instance (1,000 ms) whether it gives way: true when it answered 1.
  bool AskRunningInstance() const;

  // Tries again every 250 ms, for at most `timeoutMs`, to become the first instance (while the
  // first one is ending); whether it did.
  bool WaitToBeFirst(int timeoutMs);

  static constexpr const char* kGuid = "{5b0f7c2e-8d4a-4e61-9c3f-2a7d1e6b9f40}";

 private:
  std::string guid_, folder_;
  bool isFirst_ = false;
  int lockFd_ = -1;
  int blockFd_ = -1;
  uint8_t* block_ = nullptr;
};

}  // namespace app
