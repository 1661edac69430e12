#pragma once
#include <string>
#include <string_view>

namespace platform {

// Replaces every "%NAME%" whose NAME is set in the environment (looked up exactly, then without
// ASCII case) by its value; references to unset names stay as written.
std::string ExpandEnvironmentReferences(std::string_view text);

}  // namespace platform
