#pragma once
// vumoctl eval [--explain] [--field NAME=VALUE]... [--] EXPRESSION
#include <iosfwd>
#include <string>
#include <vector>

namespace server {
class HostInfo;
}

namespace vumoctl {

// Exit codes shared by the commands.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFilterError = 2;
inline constexpr int kExitUsage = 64;

// Evaluates the expression as the message engine's filters are evaluated on this machine, with
// "field" bound to a record of the given fields and "header" describing the client as `host`. Prints the value and a line feed; a filter error
// goes to `err` with exit code 2, wrong usage prints the usage with exit code 64. With --explain
// it prints the evaluation's tree and then the value, or the tree up to the failing call and the
// error (exit code 2), all on `out`.
int RunEval(const std::vector<std::string>& args, const server::HostInfo& host, std::ostream& out,
            std::ostream& err);

extern const char* const kEvalUsage;

}  // namespace vumoctl
