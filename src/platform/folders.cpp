/*
 * Finds the user's folders from environment variables, falling back to the password database or
 * fixed paths, lists folders, and creates folder chains with mode 0700. AppDataDirectory builds on
 * XdgDirectory and CreateDirectories. RuntimeDirectory checks that its /tmp fallback belongs to
 * this user alone. Program paths come from the /proc/self/exe link.
 */
#include "platform/folders.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/product.h"

namespace platform {

namespace {

// A field of this user's entry in the password database; "" when there is none.
std::string PasswordField(char* passwd::*field) {
  // A fixed 16 KiB buffer for getpwuid_r; an entry that does not fit gives "", like any other
  // failure.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // The member pointer selects the field, so one lookup serves both the home folder and the login
  // name.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
      !(found->*field))
    return {};
  return found->*field;
}

}  // namespace

std::string HomeDirectory() {
  // An empty HOME counts as unset.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  return PasswordField(&passwd::pw_dir);
}

std::string UserName() { return PasswordField(&passwd::pw_name); }

std::optional<std::vector<std::string>> ListFolder(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return std::nullopt;
  std::vector<std::string> names;
  // Names are returned in readdir order, unsorted.
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return names;
}

std::string XdgDirectory(const char* variable, const char* fallback) {
  // Only absolute values are used. Example: XDG_DATA_HOME=data falls back to home +
  // "/.local/share".
  if (const char* value = std::getenv(variable); value && value[0] == '/') return value;
  std::string home = HomeDirectory();
  return home.empty() ? std::string() : home + fallback;
}

bool CreateDirectories(const std::string& path) {
  if (path.empty()) return false;
  struct stat info {};
  // An existing path ends the recursion, and the result is true only when it is a folder.
  if (stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  size_t slash = path.find_last_of('/');
  // Parents are created first, from the top down. A slash at position 0 stands for the root, which
  // is never created.
  if (slash != std::string::npos && slash > 0 && !CreateDirectories(path.substr(0, slash)))
    return false;
  // EEXIST covers a folder made by someone else between the stat and the mkdir; the final stat
  // confirms it is a folder.
  if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST)
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  return false;
}

std::string AppDataDirectory() {
  std::string base = XdgDirectory("XDG_DATA_HOME", "/.local/share");
  if (base.empty()) return {};
  std::string folder = base + "/" + kMakerName + "/" + kProductName;
  // The folder is checked, or created, on every call.
  return CreateDirectories(folder) ? folder : std::string();
}

std::string ProgramPath() {
  std::vector<char> buffer(4096);
  // readlink writes no terminator, so the returned length sets the size of the string.
  ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) return {};
  return std::string(buffer.data(), static_cast<size_t>(length));
}

std::string ProgramDirectory() {
  std::string path = ProgramPath();
  size_t slash = path.find_last_of('/');
  // An executable directly under / gives "/".
  return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

std::string RuntimeDirectory() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
    struct stat info {};
    if (stat(runtime, &info) == 0 && S_ISDIR(info.st_mode)) return runtime;
  }
  // The fallback is named by user id; for example, uid 1000 gives /tmp/vumo-1000.
  std::string folder = "/tmp/vumo-" + std::to_string(getuid());
  // EEXIST is accepted, because the checks below decide whether an existing entry is usable.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  // lstat refuses a symbolic link placed at that name, and the mode test rejects any group or
  // other permission bit.
  struct stat info {};
  // A folder someone else made (or may write to) could hand our sockets to them.
  if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
      (info.st_mode & 0077) != 0)
    return {};
  return folder;
}

std::string TemporaryDirectory() {
  const char* variable = std::getenv("TMPDIR");
  struct stat info {};
  // TMPDIR is used only when it is absolute and names an existing folder; otherwise the result is
  // /tmp.
  if (variable && variable[0] == '/' && stat(variable, &info) == 0 && S_ISDIR(info.st_mode)) {
    // Trailing slashes are trimmed while "/" itself is kept. Example: "/var/tmp//" gives
    // "/var/tmp".
    std::string folder = variable;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
  }
  return "/tmp";
}

}  // namespace platform
