/*
 * TempHome makes a mkdtemp folder in the system temp directory and saves every variable in
 * kVariables. It then points HOME, XDG_CONFIG_DIRS and XDG_RUNTIME_DIR into the folder and clears
 * the other XDG homes so their defaults fall under the new HOME; the destructor restores each
 * saved value and removes the folder. TraceCapture installs a trace sink that fills two shared
 * vectors and puts the previous sink back when it goes. ScopedTimeZone saves TZ and calls tzset
 * after each change so the C library rereads it.
 */
#include "support/temp_home.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace testing_support {
namespace {

// The destructor restores only the variables listed here, so any variable the constructor changes
// must be listed.
constexpr const char* kVariables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME",
                                      "XDG_CONFIG_DIRS", "XDG_RUNTIME_DIR", "VUMO_LOG"};

}  // namespace

TempHome::TempHome() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vumo-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so pattern then holds the new folder's name.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  for (const char* name : kVariables) {
    const char* value = std::getenv(name);
    // An unset variable is saved as nullopt, so the destructor unsets it rather than setting it to
    // "".
    saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
  }
  setenv("HOME", path_.c_str(), 1);
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("XDG_STATE_HOME");
  setenv("XDG_CONFIG_DIRS", (path_ + "/etc/xdg").c_str(), 1);
  // The folder is created before XDG_RUNTIME_DIR points at it.
  std::filesystem::create_directories(path_ + "/run");
  setenv("XDG_RUNTIME_DIR", (path_ + "/run").c_str(), 1);
  // The programs a test starts log nothing unless the test asks (VUMO_LOG=stderr).
  setenv("VUMO_LOG", "none", 1);
}

TempHome::~TempHome() {
  for (const auto& [name, value] : saved_) {
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing if removal fails.
  std::filesystem::remove_all(path_, ignored);
}

TraceCapture::TraceCapture()
    : lines_(std::make_shared<std::vector<std::string>>()),
      notices_(std::make_shared<std::vector<std::string>>()) {
  // The sink captures its own references to the vectors, not this.
  auto lines = lines_;
  auto notices = notices_;
  previous_ = platform::SetTraceSink([lines, notices](platform::LogLevel level, const std::string& text) {
    // Levels comparing at or below kWarning go to Lines(), kNotice goes to Notices(), and any
    // other level is dropped.
    if (level <= platform::LogLevel::kWarning) lines->push_back(text);
    else if (level == platform::LogLevel::kNotice) notices->push_back(text);
  });
}

TraceCapture::~TraceCapture() { platform::SetTraceSink(previous_); }

void WriteFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // The temporary stream is closed at the end of the statement, so the text is flushed when
  // WriteFile returns.
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields an iterator already at its end, so the result is "".
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ScopedTimeZone::ScopedTimeZone() {
  if (const char* zone = std::getenv("TZ")) saved_ = zone;
}

ScopedTimeZone::~ScopedTimeZone() {
  if (saved_)
    setenv("TZ", saved_->c_str(), 1);
  else
    unsetenv("TZ");
  // Without tzset, the local-time functions would keep using the zone set by the test.
  tzset();
}

void ScopedTimeZone::Set(const char* rule) {
  setenv("TZ", rule, 1);
  tzset();
}

}  // namespace testing_support
