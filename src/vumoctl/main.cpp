// vumoctl: the command-line tool for channel authors and support.
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "platform/product.h"
#include "platform/trace.h"
#include "server/host_info.h"
#include "vumoctl/eval_command.h"
#include "vumoctl/explain_command.h"
#include "vumoctl/status_command.h"
#include "vumoctl/store_commands.h"

namespace {

// Printed to standard error on wrong usage and to standard output for help; the exit codes it
// lists mirror the commands' constants, such as kExitUsage, 64.
const char* const kUsage =
    "usage: vumoctl [--verbose] COMMAND [ARGS]\n"
    "commands:\n"
    "  eval [--explain] [--field NAME=VALUE]... [--] EXPRESSION\n"
    "                     evaluate a filter on this machine; --explain prints every call with\n"
    "                     its arguments' values, its value and what it read (registry, INI\n"
    "                     files, files, WMI, record fields), then the value or the error\n"
    "  check [--test] [--explain]\n"
    "                     run the unattended check (catalogue, then offers) and report it;\n"
    "                     --explain then explains every offer the filter dropped\n"
    "  explain [--test] ID\n"
    "                     why the check keeps or drops message ID: its filter evaluated\n"
    "                     against each registration record of its channel, then\n"
    "                     \"kept by record N\", \"dropped\", \"filter error: ...\" or\n"
    "                     \"no filter: kept\"; a message not stored is asked from the\n"
    "                     server as check asks, storing nothing\n"
    "  import FILE        import a registration file (the file is kept)\n"
    "  messages [--json]  list the stored messages with their state\n"
    "  status [--json]    opted in, subscriptions, messages, the last check and the last\n"
    "                     successful one, the next run; a warning and exit 5 when stale\n"
    "  --version          print the version\n"
    "--verbose logs everything, not only warnings and each check's outcome; the log goes to the\n"
    "systemd journal (journalctl --user -t vumoctl) or, without one, to standard error\n"
    "exit codes: 0 done, 1 refused or not stored (explain: no such message),\n"
    "            2 filter error, 3 server error, 4 store unavailable,\n"
    "            5 no successful check for too long (status), 64 wrong usage,\n"
    "            130 check cancelled (Ctrl+C)\n";

// Takes every "--verbose" out of `args` (up to a "--", after which words are operands).
bool TakeVerbose(std::vector<std::string>& args) {
  // Only words before the first "--" are searched, so a "--verbose" after it stays an operand.
  auto end = std::find(args.begin(), args.end(), "--");
  // remove shifts the other words forward in order; {"eval", "--verbose", "--", "--verbose"}
  // becomes {"eval", "--", "--verbose"} and the result is true.
  auto kept = std::remove(args.begin(), end, "--verbose");
  bool found = kept != end;
  args.erase(kept, end);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // The log is opened first, with the verbosity taken out of the arguments, so "--verbose" may
  // stand before or after the command.
  platform::OpenLog("vumoctl", TakeVerbose(args));
  // No command at all is wrong usage: the usage goes to standard error with exit 64.
  if (args.empty()) {
    std::cerr << kUsage;
    return vumoctl::kExitUsage;
  }
  // The command is the first word left, and the rest go to it unchanged.
  std::string command = args.front();
  args.erase(args.begin());
  // The client as this process describes it to the server and to the filters' "header".
  server::HostInfo host = server::HostInfo::FromEnvironment();
  if (command == "eval") return vumoctl::RunEval(args, host, std::cout, std::cerr);
  if (command == "check") return vumoctl::RunCheck(args, host, std::cout, std::cerr);
  if (command == "explain") return vumoctl::RunExplain(args, host, std::cout, std::cerr);
  if (command == "import") return vumoctl::RunImport(args, host, std::cout, std::cerr);
  if (command == "messages") return vumoctl::RunMessages(args, std::cout, std::cerr);
  if (command == "status") return vumoctl::RunStatus(args, std::cout, std::cerr);
  // Only a bare --version prints it; "--version x" falls through to unknown command.
  if (command == "--version" && args.empty()) {
    std::cout << "vumoctl " << platform::kDisplayVersion << " (build " << platform::kBuildRevision << ")\n";
    return vumoctl::kExitOk;
  }
  // Help goes to standard output with exit 0, unlike the unknown-command case below.
  if (command == "--help" || command == "help") {
    std::cout << kUsage;
    return vumoctl::kExitOk;
  }
  // Everything else, including a leading "--" that TakeVerbose leaves in place, is an unknown
  // command.
  std::cerr << "vumoctl: unknown command " << command << "\n" << kUsage;
  return vumoctl::kExitUsage;
}
