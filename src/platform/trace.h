#pragma once
// The program's log: failures that are not reported to callers (failed SQL statements,
// unreadable files), each check's outcome and, when asked for, a trace of what the program does.
// It goes to the systemd journal when one is there, else to standard error when the program has
// one, with the program's identifier; a test installs a sink instead. Warnings and notices are
// logged by default, everything with --verbose or VUMO_DEBUG=1. Safe to call from any thread.
#include <functional>
#include <string>

namespace platform {

// The syslog priorities the journal files entries under.
enum class LogLevel { kError = 3, kWarning = 4, kNotice = 5, kInfo = 6, kDebug = 7 };

// Chooses where the log goes for this process: `identifier` names the program in every entry;
// `verbose` logs every level. VUMO_DEBUG=1 in the environment counts as verbose;
// VUMO_LOG=stderr sends the log to standard error even where a journal is, VUMO_LOG=none
// nowhere.
void OpenLog(const std::string& identifier, bool verbose);

// Whether a text of `level` is logged at all (so callers can skip building it).
bool LogEnabled(LogLevel level);

void Log(LogLevel level, const std::string& text);
inline void LogDebug(const std::string& text) { Log(LogLevel::kDebug, text); }
inline void LogNotice(const std::string& text) { Log(LogLevel::kNotice, text); }

// A failure nobody is told about otherwise: logged as a warning.
inline void Trace(const std::string& text) { Log(LogLevel::kWarning, text); }

using TraceSink = std::function<void(LogLevel, const std::string&)>;

// Installs a sink that receives every logged text instead of the journal or standard error (an
// empty function restores them) and returns the old one.
TraceSink SetTraceSink(TraceSink sink);

}  // namespace platform
