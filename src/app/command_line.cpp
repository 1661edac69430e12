#include "app/command_line.h"

#include "platform/text.h"

namespace app {

void WOXACommandLineInfo::ParseParam(const std::string& word, bool isSwitch, bool) {
  std::string lower = platform::ToLowerAscii(word);
  if (isSwitch) {
    if (lower == "reset") reset = true;
    else if (lower == "auto") autoRun = true;
    else if (lower == "import") import = true;
    else if (lower == "test") test = true;
    else if (lower == "schedule") schedule = true;
    else if (lower == "startup") startup = true;
    else if (lower == "upgrade") upgrade = true;
    else otherWords.push_back("/" + word);
    return;
  }
  if (schedule && scheduleArgument.empty()) scheduleArgument = word;
  else if (import && importPath.empty()) importPath = word;
  else otherWords.push_back(word);
}

namespace {

bool IsKnownSwitch(const std::string& name) {
  std::string lower = platform::ToLowerAscii(name);
  for (const char* known : {"reset", "auto", "import", "test", "schedule", "startup", "upgrade"})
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

}  // namespace app
