#pragma once
// Test fixtures: a temporary home with its own XDG folders, and a capture of the trace.
#include <sys/stat.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/trace.h"

namespace testing_support {

// Creates a fresh folder and points HOME and the XDG variables into it for its lifetime; the
// old values come back and the folder is removed afterwards.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::string& Path() const { return path_; }
  std::string DataHome() const { return path_ + "/.local/share"; }
  std::string AppData() const { return DataHome() + "/Quorvane Technologies/VUMO Client"; }

 private:
  std::string path_;
  std::map<std::string, std::optional<std::string>> saved_;
};

// Sets the time zone (TZ, a POSIX rule, so no zone database is needed) and restores the old one
// when it goes.
class ScopedTimeZone {
 public:
  ScopedTimeZone();
  explicit ScopedTimeZone(const char* rule) : ScopedTimeZone() { Set(rule); }
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;
  void Set(const char* rule);

 private:
  std::optional<std::string> saved_;
};

// Collects what is logged while it lives: Lines() the warnings and errors, Notices() the
// notices (each check's outcome).
class TraceCapture {
 public:
  TraceCapture();
  ~TraceCapture();
  const std::vector<std::string>& Lines() const { return *lines_; }
  const std::vector<std::string>& Notices() const { return *notices_; }

 private:
  std::shared_ptr<std::vector<std::string>> lines_;
  std::shared_ptr<std::vector<std::string>> notices_;
  platform::TraceSink previous_;
};

// Writes `text` to `path`, creating parent folders.
void WriteFile(const std::string& path, const std::string& text);
// The whole file's bytes; "" when it cannot be read.
std::string ReadFile(const std::string& path);

// The permission bits of a file (the link itself for a link); 0 when it is not there.
inline unsigned FileMode(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

}  // namespace testing_support
