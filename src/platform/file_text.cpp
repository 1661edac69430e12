#include "platform/file_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace platform {

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool CanWrite(const std::string& path) { return access(path.c_str(), W_OK) == 0; }

int OpenRegularFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

std::optional<std::string> ReadFilePrefix(const std::string& path, size_t maxBytes) {
  int fd = OpenRegularFile(path);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[8192];
  while (text.size() < maxBytes) {
    ssize_t n = read(fd, buffer, std::min(sizeof buffer, maxBytes - text.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return text;
}

bool WriteAll(int fd, std::string_view data) {
  for (size_t done = 0; done < data.size();) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

int CreateTemporaryFile(const std::string& folder, const std::string& prefix,
                        const std::string& ending, std::string& path) {
  std::string pattern = folder + "/" + prefix + "XXXXXX" + ending;
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = mkostemps(name.data(), static_cast<int>(ending.size()), O_CLOEXEC);
  if (fd >= 0) path = name.data();
  return fd;
}

int WriteNewFile(const std::string& path, std::string_view content, unsigned mode) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return errno;
  bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, content) && fsync(fd) == 0;
  int error = ok ? 0 : (errno ? errno : EIO);
  if (close(fd) != 0 && ok) error = errno;
  if (error != 0) unlink(path.c_str());
  return error;
}

bool WriteFileAtomically(const std::string& path, const std::string& text, unsigned mode) {
  std::string temp = path + ".tmp." + std::to_string(getpid());
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, text) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (ok && rename(temp.c_str(), path.c_str()) == 0) return true;
  int error = errno;
  unlink(temp.c_str());
  errno = error;
  return false;
}

}  // namespace platform
