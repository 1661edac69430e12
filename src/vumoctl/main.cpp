// vumoctl: the command-line tool for channel authors and support.
#include <iostream>
#include <string>
#include <vector>

#include "platform/product.h"
#include "vumoctl/eval_command.h"
#include "vumoctl/store_commands.h"

namespace {

const char* const kUsage =
    "usage: vumoctl COMMAND [ARGS]\n"
    "commands:\n"
    "  eval [--field NAME=VALUE]... [--] EXPRESSION   evaluate a filter on this machine\n"
    "  check [--test]     run the unattended check (catalogue, then offers) and report it\n"
    "  import FILE        import a registration file (the file is kept)\n"
    "  messages           list the stored messages with their state\n"
    "  --version          print the version\n"
    "exit codes: 0 done, 1 refused or not stored, 2 filter error, 3 server error,\n"
    "            4 store unavailable, 64 wrong usage, 130 check cancelled (Ctrl+C)\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::cerr << kUsage;
    return vumoctl::kExitUsage;
  }
  std::string command = args.front();
  args.erase(args.begin());
  if (command == "eval") return vumoctl::RunEval(args, std::cout, std::cerr);
  if (command == "check") return vumoctl::RunCheck(args, std::cout, std::cerr);
  if (command == "import") return vumoctl::RunImport(args, std::cout, std::cerr);
  if (command == "messages") return vumoctl::RunMessages(args, std::cout, std::cerr);
  if (command == "--version" && args.empty()) {
    std::cout << "vumoctl " << platform::kDisplayVersion << " (build " << platform::kBuildRevision << ")\n";
    return vumoctl::kExitOk;
  }
  if (command == "--help" || command == "help") {
    std::cout << kUsage;
    return vumoctl::kExitOk;
  }
  std::cerr << "vumoctl: unknown command " << command << "\n" << kUsage;
  return vumoctl::kExitUsage;
}
