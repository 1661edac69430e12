#pragma once
// The launcher's rules: which client to start, when it is due and what happens after a start,
// with the registry values the client's scheduling fallback writes. The machine (clock,
// network, process start) comes in through LauncherEnvironment so tests can drive it. Runs on
// the launcher's one thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/launcher_schedule.h"

namespace launcher {

struct LauncherEnvironment {
  std::function<int64_t()> now;                              // seconds since 1970, UTC
  std::function<bool()> online;
  std::function<bool(const std::string& clientPath)> startClient;  // "<path>" /auto
};

// The production environment: the system clock, the desktop's network monitor, a real start.
LauncherEnvironment SystemEnvironment();

// Whether the client's command line (its quoted path, a space and "/auto") stays within 280
// characters.
bool ClientCommandLineFits(const std::string& path);

using platform::PeriodOf;

class Launcher {
 public:
  static constexpr int kMaxFailedStarts = 60;

  explicit Launcher(LauncherEnvironment environment);

  // Reads the client's path ("InstallPath" of the HKLM product key, or of the HKCU key when
  // the HKLM key does not exist) and arms the schedule. False: there is nothing to do.
  bool Start();

  // One tick of the timer. Returns an exit code when the launcher must end.
  std::optional<int> Tick();

  // Whether the timer runs (it stops when re-arming after a start fails).
  bool Armed() const { return armed_; }
  const std::string& ClientPath() const { return clientPath_; }
  int64_t NextDue() const { return nextDue_; }

 private:
  bool Arm();

  LauncherEnvironment environment_;
  std::string clientPath_;
  int64_t nextDue_ = 0;
  bool armed_ = false;
  int failedStarts_ = 0;
};

}  // namespace launcher
