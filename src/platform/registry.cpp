#include "platform/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/file_text.h"
#include "platform/folders.h"
#include "platform/product.h"
#include "platform/trace.h"
#include "platform/unique_fd.h"

namespace platform {
namespace {

// Hives are small; a larger file is refused (read only as far as this size, never written).
constexpr size_t kMaxHiveBytes = 16 << 20;

std::string FirstConfigDir() {
  const char* dirs = std::getenv("XDG_CONFIG_DIRS");
  std::string first = dirs ? std::string(dirs).substr(0, std::string(dirs).find(':')) : "";
  return first.empty() || first[0] != '/' ? "/etc/xdg" : first;
}

struct LoadedHive {
  RegistryHive hive;
  std::string error;  // why the file must not be rewritten: unreadable, too large or damaged
};

// The errno of a failed read of `path`, naming a folder as such (the reader refuses any file
// that is not a regular one with EINVAL).
int ReadErrno(const std::string& path) {
  int error = errno;
  struct stat info {};
  bool folder = error == EINVAL && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  return folder ? EISDIR : error;
}

// The hive as far as it can be read. Only a missing file is a plain empty hive.
LoadedHive ReadHive(RegistryRoot root) {
  std::string path = HivePath(root);
  auto text = ReadFilePrefix(path, kMaxHiveBytes + 1);
  if (!text) {
    int error = ReadErrno(path);
    if (error == ENOENT) return {};
    return {{}, "cannot read " + path + ": " + std::strerror(error)};
  }
  if (text->size() > kMaxHiveBytes) {
    text->resize(text->rfind('\n', kMaxHiveBytes - 1) + 1);  // whole lines only
    return {RegistryHive::Parse(*text, root).hive,
            path + " is larger than " + std::to_string(kMaxHiveBytes) + " bytes"};
  }
  auto parsed = RegistryHive::Parse(*text, root);
  if (parsed.complete) return {std::move(parsed.hive), {}};
  return {std::move(parsed.hive),
          path + " line " + std::to_string(parsed.errorLine) + ": " + parsed.error};
}

// Holds the hive's lock file locked for its lifetime (closing the file releases the lock). When
// it could not be held, errno tells why.
class HiveLock {
 public:
  explicit HiveLock(const std::string& hivePath)
      : fd_(open((hivePath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    while (fd_.Valid() && flock(fd_.Get(), LOCK_EX) != 0) {
      if (errno != EINTR) fd_.Reset();
    }
  }
  bool Held() const { return fd_.Valid(); }

 private:
  UniqueFd fd_;
};

}  // namespace

std::string HivePath(RegistryRoot root) {
  std::string folder = root == RegistryRoot::LocalMachine
                           ? FirstConfigDir()
                           : XdgDirectory("XDG_CONFIG_HOME", "/.config");
  return folder + "/" + kMakerName + "/registry/" +
         (root == RegistryRoot::LocalMachine ? "HKLM.reg" : "HKCU.reg");
}

RegistryHive LoadHive(RegistryRoot root) {
  LoadedHive loaded = ReadHive(root);
  if (!loaded.error.empty()) Trace("registry: " + loaded.error + "; read as far as valid");
  return std::move(loaded.hive);
}

bool UpdateHive(RegistryRoot root, const std::function<bool(RegistryHive&)>& change,
                std::string* error) {
  auto fail = [&](const std::string& why) {
    Trace("registry: " + why);
    if (error) *error = why;
    return false;
  };
  if (error) error->clear();
  std::string path = HivePath(root);
  std::string folder = path.substr(0, path.find_last_of('/'));
  if (!CreateDirectories(folder))
    return fail("cannot create " + folder + ": " + std::strerror(errno));
  HiveLock lock(path);
  if (!lock.Held()) return fail("cannot lock " + path + ": " + std::strerror(errno));
  // A hive that cannot be read whole is never replaced: its other values would be lost.
  LoadedHive loaded = ReadHive(root);
  if (!loaded.error.empty()) return fail(loaded.error + "; the file is left as it is");
  if (!change(loaded.hive)) return false;
  if (!WriteFileAtomically(path, loaded.hive.Serialize(root), 0600))
    return fail("cannot write " + path + ": " + std::strerror(errno));
  return true;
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
                      const RegistryValue& value, std::string* error) {
  auto set = [&](RegistryHive& hive) {
    hive.SetValue(path, name, value);
    return true;
  };
  return UpdateHive(root, set, error);
}

bool DeleteRegistryValue(RegistryRoot root, std::string_view path, std::string_view name) {
  return UpdateHive(root, [&](RegistryHive& hive) { return hive.DeleteValue(path, name); });
}

bool DeleteRegistryKey(RegistryRoot root, std::string_view path) {
  return UpdateHive(root, [&](RegistryHive& hive) { return hive.DeleteKey(path); });
}

}  // namespace platform
