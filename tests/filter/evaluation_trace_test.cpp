#include "filter/evaluation_trace.h"

#include <gtest/gtest.h>

namespace filter {
namespace {

// Writes down every event, to check what the parser tells an observer and in which order.
class Recorder final : public EvaluationObserver {
 public:
  std::vector<std::string> events;

  void OnBegin(std::string_view expression) override {
    events.push_back("begin " + std::string(expression));
  }
  void OnOpen(int depth, size_t offset) override {
    events.push_back("open " + std::to_string(depth) + " @" + std::to_string(offset));
  }
  void OnCall(int depth, const std::string& name, const Arguments& args) override {
    std::string event = "call " + std::to_string(depth) + " " + name;
    for (const std::string& arg : args) event += " " + arg;
    events.push_back(event);
  }
  void OnValue(int depth, const std::string& value, const std::string& read) override {
    events.push_back("value " + std::to_string(depth) + " " + value +
                     (read.empty() ? "" : " / " + read));
  }
  void OnEnd(const std::string& value) override { events.push_back("end " + value); }
  void OnError(const std::string& message, size_t offset) override {
    events.push_back("error " + message + " @" + std::to_string(offset));
  }
};

// A probe that says what it read only when somebody asks.
std::string Probe(const Arguments& args, void* context, std::string* read) {
  *static_cast<bool*>(context) = read != nullptr;
  if (read) *read = "looked at " + args.at(0);
  return "found";
}

TEST(EvaluationObserver, IsToldOfNestedCallsAndOfAnErrorMidway) {
  Parser parser;
  bool asked = false;
  parser.RegisterFunction("probe", Probe, &asked);
  Recorder recorder;
  parser.SetObserver(&recorder);

  EXPECT_EQ(parser.Evaluate("(and (eq 1 1) (probe x))"), "1");
  EXPECT_TRUE(asked);
  EXPECT_EQ(recorder.events, (std::vector<std::string>{
                                 "begin (and (eq 1 1) (probe x))", "open 1 @0", "open 2 @5",
                                 "call 2 eq 1 1", "value 2 1", "open 2 @14", "call 2 probe x",
                                 "value 2 found / looked at x", "call 1 and 1 found", "value 1 1",
                                 "end 1"}));

  // The error reaches the caller unchanged; the call after the failing one is never read.
  recorder.events.clear();
  try {
    parser.Evaluate("(and (eq 1 1) (foo 2) (not 0))");
    ADD_FAILURE() << "no error";
  } catch (const ParserError& e) {
    EXPECT_STREQ(e.what(), "Unrecognized function foo");
  }
  EXPECT_EQ(recorder.events, (std::vector<std::string>{
                                 "begin (and (eq 1 1) (foo 2) (not 0))", "open 1 @0", "open 2 @5",
                                 "call 2 eq 1 1", "value 2 1", "open 2 @14", "call 2 foo 2",
                                 "error Unrecognized function foo @21"}));

  // Unwatched, nothing is told and the probe is not asked to describe its read.
  recorder.events.clear();
  parser.SetObserver(nullptr);
  EXPECT_EQ(parser.Evaluate("(probe y)"), "found");
  EXPECT_FALSE(asked);
  EXPECT_TRUE(recorder.events.empty());
}

TEST(EvaluationTrace, FormatsTheTreeUpToTheFailingCall) {
  struct {
    const char* expression;
    std::string tree;
  } cases[] = {
      {"(and (eq 1 1) (not 0))",
       "(and \"1\" \"1\") = \"1\"\n"
       "  (eq \"1\" \"1\") = \"1\"\n"
       "  (not \"0\") = \"1\"\n"
       "value: \"1\" (true)\n"},
      {"abc", "value: \"abc\" (true)\n"},
      {"  ", "value: \"\" (false)\n"},
      // A computed function name: the call is listed before the call that named it.
      {"((concat \"a\" \"nd\") 1 \"x y\")",
       "(and \"1\" \"x y\") = \"1\"\n"
       "  (concat \"a\" \"nd\") = \"and\"\n"
       "value: \"1\" (true)\n"},
      {"(concat \"a\\tb\\n\" \\q)",
       "(concat \"a\\tb\\n\" \"\\\\q\") = \"a\\tb\\n\\\\q\"\n"
       "value: \"a\\tb\\n\\\\q\" (true)\n"},
      // Failing calls: unfinished ones show their text as far as it was read.
      {"(and 0 (foo (not 1)))",
       "(and 0 ...\n"
       "  (foo \"0\")   failed: Unrecognized function foo\n"
       "    (not \"1\") = \"0\"\n"
       "error: Unrecognized function foo\n"},
      {"(or 1\n  (eq \"a\\qb\" x))",
       "(or 1 ...\n"
       "  (eq \"a\\q ...   failed: Invalid escape \\q\n"
       "error: Invalid escape \\q\n"},
      {"(and 1 (eq 1 1)",
       "(and 1 ...   failed: Malformed s-expression.  Missing closing parenthesis?\n"
       "  (eq \"1\" \"1\") = \"1\"\n"
       "error: Malformed s-expression.  Missing closing parenthesis?\n"},
      {"(and 1 1))", "(and \"1\" \"1\") = \"1\"\nerror: Too many closing parenthesis\n"},
      {"(\"a b\" 1)",
       "(\"a b\" \"1\")   failed: Unrecognized function a b\n"
       "error: Unrecognized function a b\n"},
  };
  // One parser and one trace for all: each evaluation starts a fresh tree.
  Parser parser;
  EvaluationTrace trace;
  parser.SetObserver(&trace);
  for (const auto& c : cases) {
    try {
      parser.Evaluate(c.expression);
    } catch (const ParserError&) {
    }
    EXPECT_EQ(trace.Format(), c.tree) << c.expression;
  }
  parser.Evaluate("(not 0)");
  EXPECT_EQ(trace.Format("    "), "    (not \"0\") = \"1\"\n    value: \"1\" (true)\n");
}

TEST(EvaluationTrace, ShowsValuesAsTheLanguageWritesThemAndCutsLongOnes) {
  ASSERT_EQ(kShownValueCharacters, 160u);
  std::string x159(159, 'x');
  struct {
    std::string value, shown, text;
  } cases[] = {
      {"", "\"\"", ""},
      {"a\"b\\c", "\"a\\\"b\\\\c\"", "a\"b\\c"},
      {"\n\t\r\x01\x7f", "\"\\n\\t\\x0d\\x01\\x7f\"", "\\n\\t\\x0d\\x01\\x7f"},
      {"\xff" "a", "\"\\xffa\"", "\\xffa"},  // a malformed byte
      {"\xC3\xA9", "\"\xC3\xA9\"", "\xC3\xA9"},
      {std::string(200, 'x'), "\"" + std::string(160, 'x') + "\"...(200 bytes)",
       std::string(160, 'x') + "...(200 bytes)"},
      // Cut after 160 characters, never inside one.
      {x159 + "\xC3\xA9yy", "\"" + x159 + "\xC3\xA9\"...(163 bytes)", x159 + "\xC3\xA9...(163 bytes)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShownValue(c.value), c.shown) << c.value;
    EXPECT_EQ(ShownText(c.value), c.text) << c.value;
  }
  EXPECT_EQ(ShownTruth("No"), "\"No\" (false)");
  EXPECT_EQ(ShownTruth(" 0"), "\" 0\" (true)");
}

// However large the values, the trace keeps each cut: a deep nest of calls passing a long text
// up would otherwise keep it once per level.
TEST(EvaluationTrace, StaysLinearInTheExpressionsSize) {
  std::string expression = "\"" + std::string(100000, 'v') + "\"";
  for (int i = 0; i < Parser::kMaxDepth; ++i) expression = "(concat " + expression + ")";
  Parser parser;
  EvaluationTrace trace;
  parser.SetObserver(&trace);
  EXPECT_EQ(parser.Evaluate(expression).size(), 100000u);
  ASSERT_EQ(trace.Calls().size(), static_cast<size_t>(Parser::kMaxDepth));
  EXPECT_LT(trace.Format().size(), 200000u);
}

}  // namespace
}  // namespace filter
