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
  if (WriteFileAtomically(path, loaded.hive.Serialize(root), 0600)) return true;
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

std::optional<RegistryValue> QueryProductValue(std::string_view name) {
  for (RegistryRoot root : {RegistryRoot::LocalMachine, RegistryRoot::CurrentUser}) {
    RegistryHive hive = LoadHive(root);
    if (!hive.HasKey(kProductKey)) continue;
    const RegistryValue* value = hive.FindValue(kProductKey, name);
    if (!value) return std::nullopt;
    return *value;
  }
  return std::nullopt;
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
