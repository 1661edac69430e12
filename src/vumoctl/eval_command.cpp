#include "vumoctl/eval_command.h"

#include <ostream>

#include "engine/filter_context.h"
#include "server/host_info.h"
#include "store/settings.h"

namespace vumoctl {

const char* const kEvalUsage =
    "usage: vumoctl eval [--field NAME=VALUE]... [--] EXPRESSION\n"
    "  Evaluates a filter expression on this machine and prints its value.\n"
    "  --field NAME=VALUE  a field of the registration record the filter sees (repeatable)\n";

namespace {

int Usage(std::ostream& err, const std::string& problem) {
  err << "vumoctl eval: " << problem << "\n" << kEvalUsage;
  return kExitUsage;
}

}  // namespace

int RunEval(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  store::RegRecord record;
  std::vector<std::string> expressions;
  bool options = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && (arg == "--field" || arg.starts_with("--field="))) {
      std::string pair = arg == "--field" ? (++i < args.size() ? args[i] : "") : arg.substr(8);
      size_t equals = pair.find('=');
      if (equals == std::string::npos || equals == 0)
        return Usage(err, "--field needs NAME=VALUE");
      record.fields[pair.substr(0, equals)] = pair.substr(equals + 1);
    } else if (options && arg.size() > 1 && arg[0] == '-' && arg != "-") {
      return Usage(err, "unknown option " + arg);
    } else {
      expressions.push_back(arg);
    }
  }
  if (expressions.size() != 1) return Usage(err, "give exactly one EXPRESSION");
  try {
    // "header" describes the client as a check would, without opening its message store (and
    // so without ever keeping a starting client from taking its lock): the computer's maker
    // comes from the machine as the settings would complete it; the installation id stays empty.
    server::SetLanguageFromUserLocale();
    store::Settings& settings = store::Settings::Instance();
    store::CompleteComputerMaker(settings);
    engine::FilterContext context(settings);
    engine::RegisterFieldFunction(context.Parser(), &record);
    out << context.Parser().Evaluate(expressions[0]) << "\n";
    return kExitOk;
  } catch (const filter::ParserError& e) {
    err << e.what() << "\n";
    return kExitFilterError;
  }
}

}  // namespace vumoctl
