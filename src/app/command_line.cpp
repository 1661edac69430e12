/*
 * Turns the words after the program name into the start's options and answers the two information
 * requests. Parse decides for each word whether it is a switch, strips the prefix and feeds it to
 * ParseParam, which sets flags and fills the two arguments. FindInformationRequest and
 * WantsVerboseLog scan the raw words on their own, so they see words that ParseParam only keeps as
 * unknown.
 */
#include "app/command_line.h"

#include "platform/product.h"
#include "platform/text.h"
#include "platform/translation.h"

namespace app {

void WOXACommandLineInfo::ParseParam(const std::string& word, bool isSwitch, bool) {
  std::string lower = platform::ToLowerAscii(word);
  if (isSwitch) {
    // Unknown switches are kept with a "/" prefix whatever prefix they came with, in their
    // original case: "-Foo" becomes "/Foo".
    if (lower == "reset") reset = true;
    else if (lower == "auto") autoRun = true;
    else if (lower == "import") import = true;
    else if (lower == "test") test = true;
    else if (lower == "schedule") schedule = true;
    else if (lower == "startup") startup = true;
    else if (lower == "upgrade") upgrade = true;
    else if (lower == "activated") activated = true;
    else otherWords.push_back("/" + word);
    return;
  }
  // A plain word fills the schedule argument first, then the import path, however far after the
  // switch it comes: "/import /schedule d f" gives scheduleArgument "d" and importPath "f". A
  // plain word before either switch, or after both are filled, goes to otherWords.
  if (schedule && scheduleArgument.empty()) scheduleArgument = word;
  else if (import && importPath.empty()) importPath = word;
  else otherWords.push_back(word);
}

namespace {

bool IsKnownSwitch(const std::string& name) {
  std::string lower = platform::ToLowerAscii(name);
  // Must list the same names as ParseParam. A name missing here would make "/name" a plain word,
  // taken for a path.
  for (const char* known : {"reset", "auto", "import", "test", "schedule", "startup", "upgrade", "activated"})
    if (lower == known) return true;
  return false;
}

}  // namespace

WOXACommandLineInfo WOXACommandLineInfo::Parse(const std::vector<std::string>& words) {
  WOXACommandLineInfo info;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // "/" also begins every absolute path here, so "/word" is a switch only when it names one.
    bool isSwitch = word.size() > 1 &&
                    (word[0] == '-' || (word[0] == '/' && IsKnownSwitch(word.substr(1))));
    info.ParseParam(isSwitch ? word.substr(1) : word, isSwitch, i + 1 == words.size());
  }
  return info;
}

InformationRequest FindInformationRequest(const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    // Exact case only, unlike the switches.
    if (word == "--help" || word == "-h") return InformationRequest::kHelp;
    if (word == "--version") return InformationRequest::kVersion;
  }
  return InformationRequest::kNone;
}

bool WantsVerboseLog(const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    std::string folded = platform::ToLowerAscii(word);
    if (folded == "--verbose" || folded == "-verbose" || folded == "/verbose") return true;
  }
  return false;
}

std::string HelpText() {
  return platform::Translate(R"(usage: vumoClient [SWITCH]...
The VUMO Client: shows the messages of the channels and topics the user subscribed to, one at a
time, and checks for new ones unattended. Switches start with "/" or "-", in any case:
  /auto            unattended check (the scheduler's start): nothing shown unless new messages
                   arrive
  /test            use the test endpoint (TestHost) instead of the service
  /import FILE     import a product-registration file (.kelv) at start
  /schedule DATE   register the periodic check starting at DATE, then end
  /startup         the desktop session's start: continues as /auto for a user who has not opted
                   in yet, on a set-up machine with a network; ends otherwise
  /reset           delete every stored message, then start as usual
  /upgrade         started again by an update installer
  /activated       started by the desktop (D-Bus activation, e.g. a click on a notification
                   after the client ended): opens the window on the message last announced
                   while it is still there, else starts as usual
  --verbose        log everything, not only warnings and each check's outcome
  -h, --help       print this help and end
  --version        print the version and end
The log goes to the systemd journal (journalctl --user -t vumoClient) when there is one, else to
standard error; VUMO_DEBUG=1 logs everything too.
Without DISPLAY or WAYLAND_DISPLAY only /auto, /startup and /schedule run (with no window).
Exit codes: 0 done, handed over to the running client, or nothing to do; 1 the store could not
  be opened, no graphical display for a start with a window, or /schedule failed; 255 the
  window toolkit could not start.
Files:
  $XDG_DATA_HOME/Quorvane Technologies/VUMO Client/murmex.dat  the message store
  $XDG_STATE_HOME/Quorvane Technologies/VUMO Client/announced-message  the message last
                                                               announced (for /activated)
  $XDG_CONFIG_HOME/Quorvane Technologies/registry/HKCU.reg     the user's registry hive
  <first of $XDG_CONFIG_DIRS>/Quorvane Technologies/registry/HKLM.reg  the machine's hive
  <program folder>/messages/, kelv/, branding.ini              files installed beside it
Deployment values (strings under SOFTWARE\Quorvane Technologies\VUMO Client in the HKLM hive):
  ServiceHost        XML-RPC endpoint host[:port], https  default rpc.vumo-service.net
  TestHost           test endpoint host (/test), http     default rpctest.vumo-service.net
  ServiceDomain      domain whose pages may run script    default vumo-service.net
  WebDomain          vendor's web domain (update host)    default quorvane.com
  WebHost            vendor's web host (help, reports)    default www.quorvane.com
  UpdateTrustAnchor  PEM file of extra update anchors     default none
See vumoClient(1).
)");
}

std::string VersionText() {
  // Gives "vumoClient <version> (build <revision>)" followed by a newline.
  return std::string("vumoClient ") + platform::kDisplayVersion + " (build " +
         platform::kBuildRevision + ")\n";
}

}  // namespace app
