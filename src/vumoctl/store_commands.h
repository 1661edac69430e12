#pragma once
// vumoctl check, import and messages: the client's unattended check, a registration import and
// a listing of the stored messages, on the client's own message store.
#include <iosfwd>
#include <string>
#include <vector>

namespace server {
class HostInfo;
}

namespace vumoctl {

// The client describes itself to the server as `host`.
int RunCheck(const std::vector<std::string>& args, const server::HostInfo& host, std::ostream& out,
             std::ostream& err);
int RunImport(const std::vector<std::string>& args, const server::HostInfo& host, std::ostream& out,
              std::ostream& err);
int RunMessages(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace vumoctl
