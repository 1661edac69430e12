#pragma once
#include <optional>
#include <string>
#include <vector>

namespace launcher {

// The launcher's own string table (window name 103, window class 109); "" for other ids.
std::string LauncherString(unsigned id);

// The text `vumoScheduler --help` ("-h") or `--version` prints, when one of them is among
// `args`; the first one found wins. Nothing otherwise: every other argument is ignored.
std::optional<std::string> InformationText(const std::vector<std::string>& args);

}  // namespace launcher
