#pragma once
// One instance per user of a named program: a lock file held with flock (released when the
// process dies) and an 8-byte shared block in the user's runtime folder, in which the first
// instance publishes its main window's handle so later ones can find it. One thread at a time.
#include <cstdint>
#include <string>

#include "platform/unique_fd.h"

namespace platform {

class InstanceLock {
 public:
  // `guid` names the lock; `folder` defaults to the runtime folder.
  explicit InstanceLock(std::string guid, std::string folder = "");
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

  // Tries again every 250 ms, for at most `timeoutMs`, to become the first instance (while the
  // first one is ending); whether it did.
  bool WaitToBeFirst(int timeoutMs);

 private:
  std::string guid_, folder_;
  bool isFirst_ = false;
  UniqueFd lockFd_;
  UniqueFd blockFd_;
  uint8_t* block_ = nullptr;
};

}  // namespace platform
