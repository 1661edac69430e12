#pragma once
// Names and versions the program describes itself with.

namespace platform {

inline constexpr const char* kProductName = "VUMO Client";
inline constexpr const char* kMakerName = "Quorvane Technologies";
inline constexpr const char* kDisplayVersion = "1.20";
inline constexpr const char* kVersionText = "0120";
inline constexpr const char* kBuildRevision = "3792";
inline constexpr unsigned kAppTitleStringId = 57344;

}  // namespace platform
