#include "platform/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/file_text.h"
#include "platform/folders.h"
#include "platform/product.h"
#include "platform/trace.h"

namespace platform {
namespace {

// Hives are small; anything larger is not read past this size (and then counts as damaged).
constexpr size_t kMaxHiveBytes = 16 << 20;

std::string FirstConfigDir() {
  const char* dirs = std::getenv("XDG_CONFIG_DIRS");
  std::string first = dirs ? std::string(dirs).substr(0, std::string(dirs).find(':')) : "";
  return first.empty() || first[0] != '/' ? "/etc/xdg" : first;
}

struct LoadedHive {
  RegistryHive hive;
  bool damaged = false;
};

LoadedHive ReadHive(RegistryRoot root) {
  std::string path = HivePath(root);
  auto text = ReadFilePrefix(path, kMaxHiveBytes + 1);
  if (!text) {
    if (errno != ENOENT && errno != ENOTDIR)
      Trace("registry: cannot read " + path + ": " + std::strerror(errno));
    return {};
  }
  if (text->size() > kMaxHiveBytes) {
    Trace("registry: " + path + " is larger than " + std::to_string(kMaxHiveBytes) + " bytes");
    text->resize(kMaxHiveBytes);
    auto parsed = RegistryHive::Parse(text->substr(0, text->rfind('\n') + 1), root);
    return {std::move(parsed.hive), true};
  }
  auto parsed = RegistryHive::Parse(*text, root);
  if (!parsed.complete)
    Trace("registry: " + path + " line " + std::to_string(parsed.errorLine) + ": " + parsed.error +
          "; read up to there");
  return {std::move(parsed.hive), !parsed.complete};
}

bool WriteAll(int fd, const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes `text` to a temporary file beside `path`, flushes it and renames it over `path`.
bool ReplaceFile(const std::string& path, const std::string& text) {
  std::string temp = path + ".tmp." + std::to_string(getpid());
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, text) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (ok && rename(temp.c_str(), path.c_str()) == 0) return true;
  unlink(temp.c_str());
  return false;
}

// Holds the hive's lock file locked for its lifetime.
class HiveLock {
 public:
  explicit HiveLock(const std::string& hivePath) {
    fd_ = open((hivePath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    while (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        close(fd_);
        fd_ = -1;
      }
    }
  }
  ~HiveLock() {
    if (fd_ >= 0) close(fd_);  // closing releases the lock
  }
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace

std::string HivePath(RegistryRoot root) {
  std::string folder = root == RegistryRoot::LocalMachine
                           ? FirstConfigDir()
                           : XdgDirectory("XDG_CONFIG_HOME", "/.config");
  return folder + "/" + kMakerName + "/registry/" +
         (root == RegistryRoot::LocalMachine ? "HKLM.reg" : "HKCU.reg");
}

RegistryHive LoadHive(RegistryRoot root) { return ReadHive(root).hive; }

bool UpdateHive(RegistryRoot root, const std::function<bool(RegistryHive&)>& change) {
  std::string path = HivePath(root);
  std::string folder = path.substr(0, path.find_last_of('/'));
  if (!CreateDirectories(folder)) {
    Trace("registry: cannot create " + folder);
    return false;
  }
  HiveLock lock(path);
  if (!lock.Held()) {
    Trace("registry: cannot lock " + path + ": " + std::strerror(errno));
    return false;
  }
  LoadedHive loaded = ReadHive(root);
  if (loaded.damaged) {
    Trace("registry: " + path + " is damaged; it is left as it is and not written");
    return false;
  }
  if (!change(loaded.hive)) return false;
  if (ReplaceFile(path, loaded.hive.Serialize(root))) return true;
  Trace("registry: cannot write " + path + ": " + std::strerror(errno));
  return false;
}

bool RegistryKeyExists(RegistryRoot root, std::string_view path) {
  return LoadHive(root).HasKey(path);
}

std::optional<RegistryValue> QueryRegistryValue(RegistryRoot root, std::string_view path,
                                                std::string_view name) {
  RegistryHive hive = LoadHive(root);
  const RegistryValue* value = hive.FindValue(path, name);
  if (!value) return std::nullopt;
  return *value;
}

bool SetRegistryValue(RegistryRoot root, std::string_view path, std::string_view name,
                      const RegistryValue& value) {
  return UpdateHive(root, [&](RegistryHive& hive) {
    hive.SetValue(path, name, value);
    return true;
  });
}

bool DeleteRegistryValue(RegistryRoot root, std::string_view path, std::string_view name) {
  return UpdateHive(root, [&](RegistryHive& hive) { return hive.DeleteValue(path, name); });
}

bool DeleteRegistryKey(RegistryRoot root, std::string_view path) {
  return UpdateHive(root, [&](RegistryHive& hive) { return hive.DeleteKey(path); });
}

}  // namespace platform
