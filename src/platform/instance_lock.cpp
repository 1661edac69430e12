/*
 * Keeps one instance per guid. Acquire opens <folder>/<guid>_mutex and tries a non-blocking
 * exclusive flock. The holder truncates <guid>_shmem and maps it as a fresh 8-byte block, while
 * other instances map the existing block only when its marker bytes match. Release unmaps and
 * closes both, WaitToBeFirst loops Release and Acquire, and the first instance writes a 32-bit
 * window handle at offset 4 for later instances to read.
 */
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/folders.h"

namespace platform {
namespace {

// Block size: bytes 0 and 1 hold marker values, and bytes 4 to 7 hold the window handle.
constexpr size_t kBlockSize = 8;

}  // namespace

InstanceLock::InstanceLock(std::string guid, std::string folder)
    : guid_(std::move(guid)), folder_(std::move(folder)) {
  // If no runtime folder is found either, Acquire returns at once, holding no lock and no block.
  if (folder_.empty()) folder_ = RuntimeDirectory();
  Acquire();
}

InstanceLock::~InstanceLock() { Release(); }

void InstanceLock::Acquire() {
  // Starts from nothing, so a repeated Acquire first drops the earlier lock and mapping.
  Release();
  if (folder_.empty()) return;
  std::string base = folder_ + "/" + guid_;
  lockFd_.Reset(open((base + "_mutex").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!lockFd_.Valid()) return;
  // With LOCK_NB a held lock fails at once instead of waiting, which makes this instance not the
  // first.
  if (flock(lockFd_.Get(), LOCK_EX | LOCK_NB) == 0) {
    // First: a fresh block.
    isFirst_ = true;
    // O_TRUNC discards any block left behind by an ended instance. isFirst_ stays true even when
    // the block cannot be set up.
    blockFd_.Reset(open((base + "_shmem").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!blockFd_.Valid() || ftruncate(blockFd_.Get(), kBlockSize) != 0) return;
    void* map = mmap(nullptr, kBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, blockFd_.Get(), 0);
    if (map == MAP_FAILED) return;
    block_ = static_cast<uint8_t*>(map);
    std::memset(block_, 0, kBlockSize);
    // These marker bytes are checked by later instances before they use the block.
    block_[0] = 8;
    block_[1] = 1;
    return;
  }
  // Not first: join the block when it is one we understand.
  blockFd_.Reset(open((base + "_shmem").c_str(), O_RDWR | O_CLOEXEC));
  if (!blockFd_.Valid()) return;
  off_t size = lseek(blockFd_.Get(), 0, SEEK_END);
  // A file shorter than 8 bytes, such as one the first instance has not sized yet, is not mapped.
  if (size < static_cast<off_t>(kBlockSize)) return;
  void* map = mmap(nullptr, kBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, blockFd_.Get(), 0);
  if (map == MAP_FAILED) return;
  auto* block = static_cast<uint8_t*>(map);
  // On unknown marker bytes the block is unmapped, so HasBlock stays false.
  if (block[0] != 8 || block[1] != 1) {
    munmap(map, kBlockSize);
    return;
  }
  block_ = block;
}

void InstanceLock::Release() {
  if (block_) munmap(block_, kBlockSize);
  block_ = nullptr;
  blockFd_.Reset();
  lockFd_.Reset();  // closing releases the flock
  isFirst_ = false;
}

bool InstanceLock::WaitToBeFirst(int timeoutMs) {
  constexpr int kRetryMs = 250;
  // Each try releases, waits 250 ms and acquires again. timeoutMs 1000 allows at most 4 tries; 0
  // or less allows none and returns the current state.
  for (int waited = 0; !isFirst_ && waited < timeoutMs; waited += kRetryMs) {
    Release();
    std::this_thread::sleep_for(std::chrono::milliseconds(kRetryMs));
    Acquire();
  }
  return isFirst_;
}

void InstanceLock::PublishWindow(uint32_t handle) {
  // Four bytes in host order at offset 4; PublishedWindow reads them with the same layout.
  if (isFirst_ && block_) std::memcpy(block_ + 4, &handle, 4);
}

uint32_t InstanceLock::PublishedWindow() const {
  uint32_t handle = 0;
  // Gives 0 when there is no block or nothing has been published yet.
  if (block_) std::memcpy(&handle, block_ + 4, 4);
  return handle;
}

}  // namespace platform
