/*
 * Creates a file under a fresh random name with O_EXCL and O_NOFOLLOW, retrying only while the
 * name is already taken, and keeps in remove_ whether the path is still this object's to unlink.
 * CommitTo and Keep both close the descriptor first; CommitTo clears remove_ only after the rename
 * succeeds, Keep clears it at once. Remove runs from the destructor and from move-assignment, and
 * unlinks whatever is still owned. A move hands that duty over and leaves the source with nothing
 * to remove.
 */
#include "platform/temp_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace platform {
namespace {

// Names tried before giving up: with 62^6 names, a clash after this many is no chance.
constexpr int kAttempts = 100;

std::string RandomLetters() {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  uint64_t bits = 0;
  if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
    // No entropy yet: the clock and a counter still make the names differ between attempts.
    static std::atomic<uint64_t> counter{0};
    bits = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
           (++counter * 0x9E3779B97F4A7C15ull);
  }
  std::string letters(6, ' ');
  for (char& letter : letters) {
    // Each letter takes the next base-62 digit of bits; 62^6 is far below 2^64, so six letters
    // never run out of bits.
    letter = kLetters[bits % (sizeof kLetters - 1)];
    bits /= sizeof kLetters - 1;
  }
  return letters;
}

}  // namespace

TempFile::TempFile(const std::string& folder, const std::string& prefix, const std::string& ending,
                   unsigned mode) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string path = folder + "/" + prefix + RandomLetters() + ending;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      fd_.Reset(fd);
      path_ = std::move(path);
      remove_ = true;
      return;
    }
    // Any error other than a name clash (a missing folder, no permission) would recur for every
    // name, so the loop stops and errno is kept.
    if (errno != EEXIST) break;
  }
  error_ = errno;
}

TempFile TempFile::Beside(const std::string& target, unsigned mode) {
  size_t slash = target.find_last_of('/');
  // For "/etc" the folder is the empty text, and the constructor's "/" joins it back into
  // "/etc.tmp.XXXXXX".
  std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  return TempFile(folder, name + ".tmp.", "", mode);  // "" for the root folder
}

TempFile::TempFile(TempFile&& other) noexcept
    : fd_(std::move(other.fd_)),
      path_(std::move(other.path_)),
      error_(other.error_),
      remove_(std::exchange(other.remove_, false)) {}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    Remove();
    fd_ = std::move(other.fd_);
    path_ = std::move(other.path_);
    error_ = other.error_;
    remove_ = std::exchange(other.remove_, false);
  }
  return *this;
}

TempFile::~TempFile() { Remove(); }

void TempFile::Remove() noexcept {
  fd_.Reset();
  if (!remove_) return;
  remove_ = false;
  // unlink may set errno on failure; restoring it keeps errno as the caller left it.
  int saved = errno;
  unlink(path_.c_str());
  errno = saved;
}

int TempFile::CommitTo(const std::string& target) {
  // Without remove_ the file was already committed, kept or never made, so there is nothing to
  // rename.
  if (!remove_) return EBADF;
  if (int error = fd_.Close(); error != 0) return error;
  if (std::rename(path_.c_str(), target.c_str()) != 0) return errno;
  remove_ = false;
  return 0;
}

int TempFile::Keep() {
  remove_ = false;
  return fd_.Close();
}

}  // namespace platform
