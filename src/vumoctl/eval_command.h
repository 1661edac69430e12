#pragma once
// vumoctl eval [--field NAME=VALUE]... [--] EXPRESSION
#include <iosfwd>
#include <string>
#include <vector>

namespace vumoctl {

// Exit codes shared by the commands.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFilterError = 2;
inline constexpr int kExitUsage = 64;

// Evaluates the expression as the message engine's filters are evaluated on this machine, with
// "field" bound to a record of the given fields. Prints the value and a line feed; a filter error
// goes to `err` with exit code 2, wrong usage prints the usage with exit code 64.
int RunEval(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

extern const char* const kEvalUsage;

}  // namespace vumoctl
