// vumoctl: the command-line tool for channel authors and support.
#include <iostream>
#include <string>
#include <vector>

#include "vumoctl/eval_command.h"

namespace {

const char* const kUsage =
    "usage: vumoctl COMMAND [ARGS]\n"
    "commands:\n"
    "  eval [--field NAME=VALUE]... [--] EXPRESSION   evaluate a filter on this machine\n";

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
  if (command == "--help" || command == "help") {
    std::cout << kUsage;
    return vumoctl::kExitOk;
  }
  std::cerr << "vumoctl: unknown command " << command << "\n" << kUsage;
  return vumoctl::kExitUsage;
}
