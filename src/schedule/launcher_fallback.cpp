// The launcher path of the periodic check, for desktops without a systemd user manager.
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/file_text.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/product.h"
#include "platform/registry.h"
#include "platform/res_string.h"
#include "platform/window_message.h"
#include "schedule/scheduled_check.h"

namespace schedule {
namespace {

using platform::RegistryRoot;
using platform::RegistryValue;

constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr int kCloseTimeoutMs = 5000;

const char* LetterOf(int frequency) {
  switch (frequency) {
    case kWeekly: return "W";
    case kMonthly: return "M";
    case kManual: return "N";
    default: return "D";
  }
}

// A desktop-entry Exec argument: quoted, with the characters the format reserves escaped.
std::string DesktopExecQuoted(const std::string& path) {
  std::string out = "\"";
  // Inside quotes `"`, `` ` ``, `$` and `\` take a backslash, which the string escaping of the
  // format doubles again: `\` is written as four backslashes.
  for (char c : path) {
    if (c == '\\') {
      out += "\\\\\\\\";
      continue;
    }
    if (c == '"' || c == '`' || c == '$') out += "\\\\";
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

// The autostart entry that starts the launcher at logon (the desktop's Run key).
bool WriteAutostartEntry(const std::string& launcherPath) {
  std::string folder = platform::XdgDirectory("XDG_CONFIG_HOME", "/.config") + "/autostart";
  if (!platform::CreateDirectories(folder)) return false;
  std::string entry =
      "[Desktop Entry]\nType=Application\nName=vumoScheduler\nComment=" +
      platform::ResString<platform::Text::kTaskDescription>() + "\nExec=" + DesktopExecQuoted(launcherPath) +
      "\nNoDisplay=true\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
  return platform::WriteFileAtomically(folder + "/vumoScheduler.desktop", entry);
}

// Sets the schedule's values in the product key and the Run value; false (nothing set) when the
// product key is missing: it is opened, never created, here, as the installer made it.
bool SetScheduleValues(platform::RegistryHive& hive, int frequency, const std::string& startText,
                       int64_t now, const std::string& launcherPath) {
  using platform::kProductKey;
  if (!hive.HasKey(kProductKey)) return false;
  hive.SetValue(kProductKey, "LastRun", RegistryValue::Qword(static_cast<uint64_t>(now)));
  hive.SetValue(kProductKey, "ScheduleType", RegistryValue::String(LetterOf(frequency)));
  if (!startText.empty()) {
    int64_t force = ParseStartTime(startText).value_or(-1);
    hive.SetValue(kProductKey, "ForceLaunch", RegistryValue::Qword(static_cast<uint64_t>(force)));
  }
  hive.SetValue(kRunKey, "vumoScheduler", RegistryValue::String(launcherPath));
  return true;
}

}  // namespace

int32_t RegisterLauncherFallback(int frequency, const std::string& startText,
                                 const ScheduleContext& context, std::string* error) {
  // A running launcher is closed first, so it does not write its own "LastRun" over ours.
  if (platform::WindowExists(platform::kLauncherWindowClass))
    platform::SendWindowMessage(platform::kLauncherWindowClass, {platform::kMessageClose, 0, 0},
                                kCloseTimeoutMs);

  std::string folder = context.clientPath.substr(0, context.clientPath.find_last_of('/'));
  std::string launcherPath = folder + "/vumoScheduler";
  // The schedule's values and the Run value in one write of the user's hive.
  auto setValues = [&](platform::RegistryHive& hive) {
    return SetScheduleValues(hive, frequency, startText, context.now(), launcherPath);
  };
  std::string hiveError;
  bool written = platform::UpdateHive(RegistryRoot::CurrentUser, setValues, &hiveError);
  if (!written && hiveError.empty())  // the hive is fine, the product key is missing
    hiveError = std::string("the key HKEY_CURRENT_USER\\") + platform::kProductKey + " does not exist";
  if (!written) return Failure(error, hiveError);
  if (!WriteAutostartEntry(launcherPath))
    return Failure(error, std::string("cannot write the autostart entry: ") + std::strerror(errno));
  if (!platform::StartProgram({launcherPath}))
    return Failure(error, "cannot start " + launcherPath);
  return kOk;
}

}  // namespace schedule
