#pragma once
// A file descriptor with one owner: closed when its owner goes. Move-only. Closing keeps errno
// as it was, so a caller can still report the failure that made it give the descriptor up.
#include <unistd.h>

#include <cerrno>

namespace platform {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd < 0 ? -1 : fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    Reset(other.Release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }

  // Gives the descriptor up to the caller, who closes it.
  int Release() noexcept {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

  // Closes the descriptor held (errno unchanged) and takes `fd` instead.
  void Reset(int fd = -1) noexcept {
    if (fd_ >= 0 && fd_ != fd) {
      int saved = errno;
      ::close(fd_);
      errno = saved;
    }
    fd_ = fd < 0 ? -1 : fd;
  }

  // Closes the descriptor now and tells how that went: 0, or the errno of the failed close (where
  // some file systems report a write that did not reach the disk). Either way it is closed.
  int Close() noexcept {
    if (fd_ < 0) return 0;
    int fd = Release();
    return ::close(fd) == 0 ? 0 : (errno != 0 ? errno : EIO);
  }

 private:
  int fd_ = -1;
};

}  // namespace platform
