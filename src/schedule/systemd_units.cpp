/*
 * Builds the text of the systemd user units that stand for a scheduled task, along with their
 * names and folder. MakeTrigger turns a frequency and an optional start into a Trigger, and
 * ServiceUnit and TimerUnit render it. The service carries the trigger's boundaries as an
 * ExecCondition test, and the timer carries the OnCalendar expression. UnitName gives the escaped
 * name that ties the timer's Unit= line to its service.
 */
#include "schedule/systemd_units.h"

#include <ctime>

#include "platform/date_time.h"
#include "platform/folders.h"
#include "platform/res_string.h"

namespace schedule {
namespace {

// The boundaries are written in the task scheduler's local date-time form.
constexpr const char* kBoundaryFormat = "%Y-%m-%dT%H:%M:%S";

// False when the time cannot be broken into local parts; the parts are then not to be used.
bool LocalParts(int64_t time, std::tm& parts) {
  auto t = static_cast<std::time_t>(time);
  return localtime_r(&t, &parts) != nullptr;
}

// The same local date and time a number of months and years later (days past the month's end
// move into the next month, as the calendar conversion does).
int64_t AddLocal(int64_t time, int months, int years) {
  std::tm parts{};
  // If the conversion fails, the time comes back unchanged.
  if (!LocalParts(time, parts)) return time;
  parts.tm_mon += months;
  // Months past December carry into years: December (11) plus 1 gives tm_mon 12, so the year grows
  // by one and tm_mon becomes 0. An overlong day is left to mktime, so 31 January plus one month
  // is 31 February, which mktime moves into early March.
  parts.tm_year += years + parts.tm_mon / 12;
  parts.tm_mon %= 12;
  // Lets mktime decide daylight saving for the new date instead of keeping the old date's setting.
  parts.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&parts));
}

// A path in an ExecStart line: quoted, with systemd's escapes.
std::string QuotedExecPath(const std::string& path) {
  std::string out = "\"";
  for (char c : path) {
    // systemd reads "%" as a specifier and "$" as a variable, so both are doubled; a backslash or
    // quote is escaped so the path stays inside its quotes.
    if (c == '%') out += "%%";
    else if (c == '$') out += "$$";  // no variable expansion
    else if (c == '\\' || c == '"') out += std::string("\\") + c;
    else out += c;
  }
  return out + "\"";
}

}  // namespace

std::string SystemdEscape(const std::string& text) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    // A "." stays plain only after the first character; a leading "." becomes "\x2e".
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == ':' || c == '_' || (c == '.' && i > 0);
    // Slashes separate path parts, so "a b/c" becomes "a\x20b-c".
    if (c == '/') {
      out += '-';
    } else if (plain) {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 0xF];
    }
  }
  return out;
}

std::string UnitName(const std::string& folder, const std::string& taskName) {
  // The task path uses backslashes; they are turned into slashes so that SystemdEscape makes each
  // separator a "-".
  std::string path = folder + "\\" + taskName;
  for (char& c : path)
    if (c == '\\') c = '/';
  return SystemdEscape(path);
}

std::optional<Trigger> MakeTrigger(int frequency, int64_t now, std::optional<int64_t> start) {
  if (frequency < 0 || frequency > 2) return std::nullopt;
  Trigger trigger;
  // Without a start text, the start is one day or seven days after now, or the same local time one
  // month on.
  if (start) trigger.start = *start;
  else if (frequency == 0) trigger.start = now + 86400;
  else if (frequency == 1) trigger.start = now + 604800;
  else trigger.start = AddLocal(now, 1, 0);
  // The end is the start's local date and time one year later, with the same month overflow as
  // AddLocal.
  trigger.end = AddLocal(trigger.start, 0, 1);

  std::string timeOfDay = platform::FormatLocalTime(trigger.start, "%H:%M:%S");
  std::tm today{};
  LocalParts(now, today);
  // The weekday and the day of the month come from now, and the time of day comes from the start.
  // For example, day 5 gives "*-*-05 HH:MM:SS", while days 29 to 31, which some months lack,
  // become the last day of each month.
  if (frequency == 0) {
    trigger.calendar = "*-*-* " + timeOfDay;
  } else if (frequency == 1) {
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    trigger.calendar = std::string(days[today.tm_wday]) + " *-*-* " + timeOfDay;
  } else if (today.tm_mday <= 28) {
    trigger.calendar = "*-*-" + std::string(today.tm_mday < 10 ? "0" : "") +
                       std::to_string(today.tm_mday) + " " + timeOfDay;
  } else {
    trigger.calendar = "*-*~01 " + timeOfDay;  // the last day of every month
  }
  return trigger;
}

std::string ServiceUnit(const std::string& taskPath, const std::string& clientPath,
                        const std::optional<Trigger>& trigger) {
  // These comment lines record the task path, author and boundaries; systemd ignores them.
  std::string text = "# Scheduled task \"" + taskPath + "\"\n";
  text += "# Author: " + platform::ResString<platform::Text::kTaskAuthor>() + "\n";
  if (trigger) {
    text += "# StartBoundary: " + platform::FormatLocalTime(trigger->start, kBoundaryFormat) + "\n";
    text += "# EndBoundary: " + platform::FormatLocalTime(trigger->end, kBoundaryFormat) + "\n";
  }
  text += "[Unit]\nDescription=" + platform::ResString<platform::Text::kTaskDescription>() + "\n\n[Service]\nType=oneshot\n";
  if (trigger) {
    // Runs only between the boundaries: not before the start, and never once the task expired.
    text += "ExecCondition=/bin/sh -c 'now=$(date +%%s); [ \"$now\" -ge " +
            std::to_string(trigger->start) + " ] && [ \"$now\" -lt " +
            std::to_string(trigger->end) + " ]'\n";
  }
  text += "ExecStart=" + QuotedExecPath(clientPath) + " /auto\n";
  return text;
}

std::string TimerUnit(const std::string& unitName, const Trigger& trigger) {
  // Persistent=true runs a trigger missed while the machine was off at the next start.
  // RandomizedDelaySec spreads each start over up to 15 minutes. WantedBy lets enabling the timer
  // hook it into timers.target.
  return "[Unit]\nDescription=" + platform::ResString<platform::Text::kTaskDescription>() +
         "\n\n[Timer]\nOnCalendar=" + trigger.calendar +
         "\nRandomizedDelaySec=15min\nPersistent=true\nUnit=" + unitName +
         ".service\n\n[Install]\nWantedBy=timers.target\n";
}

std::string UserUnitDirectory() {
  return platform::XdgDirectory("XDG_CONFIG_HOME", "/.config") + "/systemd/user";
}

}  // namespace schedule
