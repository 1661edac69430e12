#pragma once
#include <string>

namespace launcher {

// The launcher's own string table (window name 103, window class 109); "" for other ids.
std::string LauncherString(unsigned id);

}  // namespace launcher
