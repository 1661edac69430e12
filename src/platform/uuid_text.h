#pragma once
#include <string>

// Safe from any thread.
namespace platform {

// A new random UUID in its standard text form: 36 characters, lower-case hex groups 8-4-4-4-12
// separated by hyphens, no braces.
std::string NewUuidText();

}  // namespace platform
