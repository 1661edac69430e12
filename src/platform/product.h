#pragma once
// Names and versions the program describes itself with.

namespace platform {

inline constexpr const char* kProductName = "VUMO Client";
inline constexpr const char* kMakerName = "Quorvane Technologies";
inline constexpr const char* kDisplayVersion = "1.20";
inline constexpr const char* kVersionText = "0120";
inline constexpr const char* kBuildRevision = "3792";

// The client program, installed beside every other program of the product; scheduled checks
// always run it, whichever program registers them.
inline constexpr const char* kClientProgramName = "vumoClient";

// The class name of the launcher's message-only window, by which the client finds it.
inline constexpr const char* kLauncherWindowClass = "VUMOSCHEDULER";

// The maker's own channel and its topic, which carries the messages about this program (and is
// governed by "AutomaticUpdates", not by the user's subscriptions).
inline constexpr const char* kProductChannel = "QORV";
inline constexpr const char* kProductTopic = "vumo";

// The registry key of the product's values, in the HKLM and HKCU hives.
inline constexpr const char* kProductKey = "SOFTWARE\\Quorvane Technologies\\VUMO Client";

}  // namespace platform
