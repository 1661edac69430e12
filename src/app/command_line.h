#pragma once
// The client's command line: switches start with "/" or "-" and are compared without case;
// "import" and "schedule" take the first plain word after them. Toolkit-free.
#include <string>
#include <vector>

namespace app {

struct WOXACommandLineInfo {
  bool autoRun = false;
  bool reset = false;
  bool import = false;
  bool schedule = false;
  std::string importPath;
  std::string scheduleArgument;
  bool test = false;
  bool startup = false;
  bool upgrade = false;  // started again by an update installer
  bool activated = false;  // started by the desktop through D-Bus activation (its service file)
  std::vector<std::string> otherWords;  // left to the toolkit's standard handling

  // One word, as the framework hands it over: `isSwitch` when it began with "/" or "-" (the
  // prefix removed).
  void ParseParam(const std::string& word, bool isSwitch, bool isLast);

  // All words after the program name.
  static WOXACommandLineInfo Parse(const std::vector<std::string>& words);
};

// "--help" (or "-h") and "--version" ask for a text instead of a start. The parser gives these
// words no meaning (they are unknown switches), so finding one anywhere on the command line
// changes nothing else; the first one found wins.
enum class InformationRequest { kNone, kHelp, kVersion };
InformationRequest FindInformationRequest(const std::vector<std::string>& words);

// "--verbose" (or "/verbose", in any case) anywhere asks for every level of the log.
bool WantsVerboseLog(const std::vector<std::string>& words);

// What `vumoClient --help` and `vumoClient --version` print.
std::string HelpText();
std::string VersionText();

}  // namespace app
