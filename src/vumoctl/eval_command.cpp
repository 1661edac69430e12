#include "vumoctl/eval_command.h"

#include <ostream>

#include "engine/filter_context.h"
#include "filter/evaluation_trace.h"
#include "server/host_info.h"
#include "store/settings.h"

namespace vumoctl {

const char* const kEvalUsage =
    "usage: vumoctl eval [--explain] [--field NAME=VALUE]... [--] EXPRESSION\n"
    "  Evaluates a filter expression on this machine and prints its value.\n"
    "  --explain           print every call with its arguments' values, its value and what it\n"
    "                      read, then the value (or the error)\n"
    "  --field NAME=VALUE  a field of the registration record the filter sees (repeatable)\n";

namespace {

int Usage(std::ostream& err, const std::string& problem) {
  err << "vumoctl eval: " << problem << "\n" << kEvalUsage;
  return kExitUsage;
}

// Prints the evaluation's tree and its value, or the tree up to the failing call and the error.
int Explain(filter::Parser& parser, const std::string& expression, std::ostream& out) {
  filter::EvaluationTrace trace;
  parser.SetObserver(&trace);
  try {
    parser.Evaluate(expression);
  } catch (const filter::ParserError&) {
    // the trace holds the error
  }
  parser.SetObserver(nullptr);
  out << trace.Format();
  return trace.Failed() ? kExitFilterError : kExitOk;
}

}  // namespace

int RunEval(const std::vector<std::string>& args, const server::HostInfo& host, std::ostream& out,
            std::ostream& err) {
  store::RegRecord record;
  std::vector<std::string> expressions;
  bool explain = false;
  bool options = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && arg == "--explain") {
      explain = true;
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
    store::Settings& settings = store::Settings::Instance();
    store::CompleteComputerMaker(settings);
    engine::FilterContext context(settings, host);
    engine::RegisterFieldFunction(context.Parser(), &record);
    if (explain) return Explain(context.Parser(), expressions[0], out);
    out << context.Parser().Evaluate(expressions[0]) << "\n";
    return kExitOk;
  } catch (const filter::ParserError& e) {
    err << e.what() << "\n";
    return kExitFilterError;
  }
}

}  // namespace vumoctl
