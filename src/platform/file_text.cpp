/*
 * File helpers on POSIX descriptors. They cover type and permission checks, a bounded read that
 * refuses non-regular files, full writes that retry interrupted calls, exclusive creation of a new
 * file, and whole-file replacement through a TempFile beside the target. The write helpers fsync
 * before reporting success and report failures through errno or a returned errno value.
 */
#include "platform/file_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/temp_file.h"

namespace platform {

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool CanWrite(const std::string& path) { return access(path.c_str(), W_OK) == 0; }

UniqueFd OpenRegularFile(const std::string& path) {
  // O_NONBLOCK keeps open from waiting on a FIFO or device before fstat can reject it. O_NOCTTY
  // keeps a terminal from becoming the controlling one.
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.Valid()) return fd;
  struct stat info {};
  // The type is checked on the open descriptor, so the file that is read is the one that was
  // checked.
  if (fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    fd.Reset();
    // EINVAL lets callers tell a non-regular file apart from an open failure.
    errno = EINVAL;
  }
  return fd;
}

std::optional<std::string> ReadFilePrefix(const std::string& path, size_t maxBytes) {
  UniqueFd fd = OpenRegularFile(path);
  if (!fd.Valid()) return std::nullopt;
  std::string text;
  char buffer[8192];
  while (text.size() < maxBytes) {
    // Each read asks for at most what is left of maxBytes, so the result never exceeds it.
    // maxBytes 0 returns an empty string without reading.
    ssize_t n = read(fd.Get(), buffer, std::min(sizeof buffer, maxBytes - text.size()));
    // Interrupted reads are retried. Any other error discards what was read so far.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

bool WriteAll(int fd, std::string_view data) {
  for (size_t done = 0; done < data.size();) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write counts as a failure, so the loop cannot spin without progress.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

int WriteNewFile(const std::string& path, std::string_view content, unsigned mode) {
  // O_CREAT with O_EXCL fails on any existing name, and O_NOFOLLOW refuses a final symbolic link.
  UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd.Valid()) return errno;
  // fchmod sets the mode exactly, because the mode given to open is reduced by the umask.
  bool ok = fchmod(fd.Get(), mode) == 0 && WriteAll(fd.Get(), content) && fsync(fd.Get()) == 0;
  // EIO is reported when a failing step left errno at 0.
  int error = ok ? 0 : (errno ? errno : EIO);
  // A close error is reported only when every earlier step succeeded, so the first error is the
  // one kept.
  if (int closed = fd.Close(); closed != 0 && ok) error = closed;
  // On any failure the partly written file is removed.
  if (error != 0) unlink(path.c_str());
  return error;
}

bool WriteFileAtomically(const std::string& path, const std::string& text, unsigned mode) {
  TempFile temp = TempFile::Beside(path, mode);
  if (!temp.Valid()) {
    errno = temp.Error();
    return false;
  }
  // A failure leaves errno set; the temporary file goes with `temp` without changing it.
  if (!WriteAll(temp.Fd(), text) || fsync(temp.Fd()) != 0) return false;
  // CommitTo moves the temporary file over path, and its returned error is copied into errno.
  if (int error = temp.CommitTo(path); error != 0) {
    errno = error;
    return false;
  }
  return true;
}

}  // namespace platform
