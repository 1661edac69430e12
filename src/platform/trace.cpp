/*
 * Keeps one process-wide LogState behind a mutex. OpenLog sets the identifier, threshold and
 * target from its arguments and the environment. Log drops entries above the threshold, hands the
 * rest to a sink installed with SetTraceSink, and otherwise writes them to the journal or standard
 * error once OpenLog has run. Every public function takes the same lock, so the sink runs under it
 * and lines from different threads do not interleave.
 */
#include "platform/trace.h"

#include <fcntl.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

namespace platform {
namespace {

enum class Target { kNone, kJournal, kStandardError };

struct LogState {
  std::mutex mutex;
  TraceSink sink;
  Target target = Target::kNone;
  std::string identifier = "vumo";
  LogLevel threshold = LogLevel::kNotice;
  bool opened = false;
};

LogState& State() {
  // A function-local static is built on first use, with thread-safe initialization, so logging
  // works even from other statics' constructors.
  static LogState state;
  return state;
}

bool EnvironmentIs(const char* name, const char* value) {
  const char* found = std::getenv(name);
  return found && std::strcmp(found, value) == 0;
}

// The journal when its socket takes entries, else standard error when it is open; VUMO_LOG
// chooses standard error ("stderr") or nothing ("none") instead.
Target ChooseTarget() {
  if (EnvironmentIs("VUMO_LOG", "none")) return Target::kNone;
  if (!EnvironmentIs("VUMO_LOG", "stderr") && access("/run/systemd/journal/socket", W_OK) == 0)
    return Target::kJournal;
  // F_GETFD fails when descriptor 2 is not open, and then nothing is written.
  return fcntl(STDERR_FILENO, F_GETFD) != -1 ? Target::kStandardError : Target::kNone;
}

const char* LevelWord(LogLevel level) {
  switch (level) {
    case LogLevel::kError: return "error: ";
    case LogLevel::kWarning: return "warning: ";
    default: return "";
  }
}

void Write(LogState& state, LogLevel level, const std::string& text) {
  if (state.target == Target::kJournal) {
    // The level's number goes to the journal as the entry's priority.
    sd_journal_send("MESSAGE=%s", text.c_str(), "PRIORITY=%d", static_cast<int>(level),
                    "SYSLOG_IDENTIFIER=%s", state.identifier.c_str(), nullptr);
  } else if (state.target == Target::kStandardError) {
    std::string line = state.identifier + ": " + LevelWord(level) + text + "\n";
    for (size_t written = 0; written < line.size();) {
      ssize_t n = write(STDERR_FILENO, line.data() + written, line.size() - written);
      if (n <= 0) break;  // a closed or full standard error loses the entry, nothing else
      written += static_cast<size_t>(n);
    }
  }
}

}  // namespace

void OpenLog(const std::string& identifier, bool verbose) {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  state.identifier = identifier;
  // VUMO_DEBUG=1 lowers the threshold to debug just as the verbose flag does; smaller levels are
  // the more severe ones, since Log keeps those at or below the threshold.
  state.threshold = verbose || EnvironmentIs("VUMO_DEBUG", "1") ? LogLevel::kDebug : LogLevel::kNotice;
  state.target = ChooseTarget();
  state.opened = true;
}

bool LogEnabled(LogLevel level) {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  return level <= state.threshold;
}

void Log(LogLevel level, const std::string& text) {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  if (level > state.threshold) return;
  // A sink takes every entry that passes the threshold, even before OpenLog, in place of the
  // journal or standard error.
  if (state.sink) return state.sink(level, text);
  // A program that never opened the log (a test, a library user) logs nothing by itself.
  if (state.opened) Write(state, level, text);
}

TraceSink SetTraceSink(TraceSink sink) {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  // The previous sink is returned so a caller can put it back; an empty sink restores normal
  // writing.
  return std::exchange(state.sink, std::move(sink));
}

}  // namespace platform
