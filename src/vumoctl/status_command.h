#pragma once
// vumoctl status [--json]: whether the client checks, when it last succeeded and what went
// wrong, for support with only a terminal.
#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "schedule/next_run.h"
#include "store/check_log.h"

namespace vumoctl {

inline constexpr int kExitStale = 5;

struct StatusReport {
  bool optedIn = false;
  std::map<std::string, std::vector<std::string>> subscriptions;  // channel code: topic codes
  size_t unread = 0;
  size_t total = 0;  // the messages the window can show
  int frequency = 0;  // 0 daily, 1 weekly, 2 monthly, 3 manual
  std::optional<store::CheckRecord> lastCheck;
  int64_t firstRecorded = 0;  // start of the oldest check the log keeps; 0: none
  schedule::NextRun nextRun;
  int64_t now = 0;

  // How long a client may go without a successful check before it counts as stale.
  int64_t StaleAfter() const;
  // Opted in, and no check succeeded for longer than StaleAfter (counted from the oldest
  // recorded check when none ever succeeded).
  bool Stale() const;
};

std::string StatusText(const StatusReport& report);
std::string StatusJson(const StatusReport& report);

int RunStatus(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace vumoctl
