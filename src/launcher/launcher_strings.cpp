/*
 * Produces the launcher's fixed texts: entries of a string table pulled in through an X-macro
 * include, and the help and version texts printed for command-line arguments. The help text goes
 * through translation before it is returned. InformationText checks the arguments in order and
 * returns at the first help or version flag, so whichever comes first decides the output. The
 * version line joins the display version and build revision from the product header.
 */
#include "launcher/launcher_strings.h"

#include "platform/product.h"
#include "platform/translation.h"

namespace launcher {
namespace {

std::string HelpText() {
  // The whole raw text, line breaks included, is handed to Translate as one string.
  return platform::Translate(R"(usage: vumoScheduler
Starts "vumoClient /auto" whenever the period the client chose has passed since the client's
last such start and the machine is online. The client registers it where no systemd user
manager runs: it is started at logon and by the client, shows nothing, reads no argument but
these and --verbose, and ends when the client asks it to close.
  --verbose    log everything, not only warnings
  -h, --help   print this help and end
  --version    print the version and end
The log goes to the systemd journal (journalctl --user -t vumoScheduler) when there is one, else
to standard error; VUMO_DEBUG=1 logs everything too.
Values (key SOFTWARE\Quorvane Technologies\VUMO Client):
  InstallPath   the client to start (the HKLM hive's key, else the HKCU hive's)
  LastRun       seconds since 1970 (UTC) of the client's last start (HKCU)
  ScheduleType  the period (HKCU): 1 a minute, 5 five minutes, H an hour, D a day, W a week,
                M 30 days; any other letter: nothing to schedule
  ForceLaunch   a start time that wins when it is earlier (HKCU; deleted after a start)
Exit codes: 0 nothing to schedule, or asked to close; 1 gave up: the client could not be
  started 61 times in a row, LastRun could not be written, or waiting failed.
Files:
  $XDG_CONFIG_HOME/Quorvane Technologies/registry/HKCU.reg     the user's registry hive
  <first of $XDG_CONFIG_DIRS>/Quorvane Technologies/registry/HKLM.reg  the machine's hive
  $XDG_CONFIG_HOME/autostart/vumoScheduler.desktop            its start at logon
  $XDG_RUNTIME_DIR/VUMOSCHEDULER                               the socket the client closes it by
See vumoScheduler(1).
)");
}

}  // namespace

std::string LauncherString(unsigned id) {
  switch (id) {
// Each STRING_ENTRY(number, text) line of the .def file becomes one case here; undefining the
// macro right after keeps it from reaching later code.
#define STRING_ENTRY(number, text) \
  case number:                     \
    return text;
#include "launcher_string_table.def"
#undef STRING_ENTRY
    default:
      // Ids not in the table give an empty string rather than failing.
      return {};
  }
}

std::optional<std::string> InformationText(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    // Only exact matches count: "--help=x" or "-hv" are not recognised and fall through like any
    // other argument.
    if (arg == "--help" || arg == "-h") return HelpText();
    if (arg == "--version")
      return std::string("vumoScheduler ") + platform::kDisplayVersion + " (build " +
             platform::kBuildRevision + ")\n";
  }
  return std::nullopt;
}

}  // namespace launcher
