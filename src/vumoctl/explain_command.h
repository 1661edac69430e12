#pragma once
// vumoctl explain [--test] ID: why the check keeps or drops a message, on this machine.
#include <iosfwd>
#include <string>
#include <vector>

namespace server {
class HostInfo;
}

namespace vumoctl {

// Explains the filter of the stored message ID, or, when none is stored (or only a deleted one,
// which keeps no filter), of the server's offer ID, asked as `vumoctl check` asks without
// storing anything. Exit codes: 0 explained, 1 no such message, 3 server error, 4 store
// unavailable, 64 wrong usage, 130 cancelled. The client describes itself as `host`.
int RunExplain(const std::vector<std::string>& args, const server::HostInfo& host, std::ostream& out,
               std::ostream& err);

}  // namespace vumoctl
