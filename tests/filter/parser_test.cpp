/*
 * Tests filter::Parser, which evaluates s-expression text to a string made of atoms, quoted
 * strings with escapes, and calls to built-ins or registered functions. IsTrue decides truth for
 * not, and and or. Errors throw ParserError with the first problem in reading order. Nesting is
 * bounded by Parser::kMaxDepth, and a parser still evaluates after an error.
 */
#include "filter/parser.h"

#include <gtest/gtest.h>

namespace filter {
namespace {

struct Case {
  const char* expression;
  const char* value;
};

struct ErrorCase {
  const char* expression;
  std::string message;
};

// Truth: "" and "No" are false, so not gives 1, while "nope" is true. eq folds only ASCII case. A
// function name may be quoted or computed. subseq takes a start and an optional end that count
// from the end when negative; an end of 0 means the end, a non-numeric start reads as 0, and
// starts out of range are clamped.
TEST(Parser, EvaluatesExpressions) {
  Case cases[] = {
      {"", ""},
      {"   \t\n", ""},
      {"abc", "abc"},
      {"\"a b\"", "a b"},
      {"(not \"\")", "1"},
      {"(not \"No\")", "1"},
      {"(not \"nope\")", "0"},
      {"(and 1 yes)", "1"},
      {"(and 1 FALSE)", "0"},
      {"(or 0 n \"\" off)", "1"},
      {"(or 0 N)", "0"},
      {"(eq \"Abc\" \"aBC\")", "1"},
      {"(eq \"abc\" \"abcd\")", "0"},
      {"(eq \"\xC3\x89\" \"\xC3\xA9\")", "0"},  // only ASCII capitals fold
      {"(in-list \"B\" \"a\" \"b\")", "1"},
      {"(in-list \"c\" \"a\" \"b\")", "0"},
      {"(concat \"a\\tb\")", "a\tb"},
      {"(concat a \"\\\"q\\\"\" \"\\\\\" \"\\n\")", "a\"q\"\\\n"},
      {"(eq \\n \"\\\\n\")", "1"},  // a leading backslash of an unquoted atom is kept
      {"(concat a(b c\"d)", "a(bc\"d"},
      {"\"never closed", "never closed"},  // an unterminated quoted atom ends with the text
      {"(\"and\" 1 1)", "1"},
      {"((concat \"a\" \"nd\") 1 1)", "1"},
      {"(match \"^a.c$\" \"abc\")", "1"},
      {"(match \"b\" \"abc\")", "1"},
      {"(match \"^b\" \"abc\")", "0"},
      {"(match \"(?P<year>\\\\d{4})\" \"in 2011\")", "1"},
      {"(match \"^.$\" \"\xC3\xA9\")", "0"},  // bytes, not characters
      {"(subseq \"abcdef\" 2)", "cdef"},
      {"(subseq \"abcdef\" 1 3)", "bc"},
      {"(subseq \"abcdef\" -2)", "ef"},
      {"(subseq \"abcdef\" 0 -1)", "abcde"},
      {"(subseq \"abcdef\" 0 0)", "abcdef"},
      {"(subseq \"abcdef\" 4 2)", ""},
      {"(subseq \"abc\" \"x\")", "abc"},
      {"(subseq \"abc\" 5 10)", ""},   // start past the end: clamped
      {"(subseq \"abc\" -5)", "abc"},  // still negative: clamped to the start
      {"(subseq \"abc\" 1 99)", "bc"},
      {"(subseq \"abc\" -99999999999999999999)", "abc"},
  };
  // Each case gets a fresh parser.
  for (const Case& c : cases) {
    Parser parser;
    EXPECT_EQ(parser.Evaluate(c.expression), c.value) << c.expression;
  }
}

// and evaluates every argument, so (foo) is reported even after a 0. Text after a complete
// expression, or a second top-level atom, is reported as a missing parenthesis. A trailing
// backslash gives "Invalid escape" with no character.
TEST(Parser, RaisesTheFirstProblemInReadingOrder) {
  ErrorCase cases[] = {
      {")", "Too many closing parenthesis"},
      {"(and 1 1))", "Too many closing parenthesis"},
      {"()", "Empty function call"},
      {"(AND 1)", "Unrecognized function AND"},
      {"(and 0 (foo))", "Unrecognized function foo"},
      {"(and 1", "Malformed s-expression.  Missing closing parenthesis?"},
      {"(concat \"never closed)", "Malformed s-expression.  Missing closing parenthesis?"},
      {"(and 1 1) x", "Malformed s-expression.  Missing closing parenthesis?"},
      {"a b", "Malformed s-expression.  Missing closing parenthesis?"},
      {"(eq \"a\\qb\" x)", "Invalid escape \\q"},
      {"(eq a\\qb x)", "Invalid escape \\q"},
      {"(eq x \"abc\\", "Invalid escape"},
      {"(foo (eq \"\\q\"))", "Invalid escape \\q"},
      {"(match \"(\" \"x\")", "Unable to compile regular expression '('"},
      {"(and)", "At least one parameter required for and"},
      {"(or)", "At least one parameter required for or"},
      {"(not 1 2)", "Exactly one parameter required for not"},
      {"(eq 1)", "Exactly two parameters required for eq"},
      {"(match 1)", "Exactly two parameters required for match"},
      {"(concat)", "Missing parameter for concat"},
      {"(subseq \"abc\")", "Not enough parameters supplied to subseq"},
      {"(subseq \"abc\" 1 2 3)", "Too many parameters supplied to subseq"},
      {"(in-list a)", "Not enough parameters for in-list"},
  };
  for (const ErrorCase& c : cases) {
    Parser parser;
    try {
      parser.Evaluate(c.expression);
      ADD_FAILURE() << c.expression << " gave no error";
    } catch (const ParserError& e) {
      EXPECT_EQ(e.what(), c.message) << c.expression;
    }
  }
}

// For example, Nots(2) gives "(not (not 0))".
std::string Nots(int levels) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += "(not ";
  return text + "0" + std::string(levels, ')');
}

TEST(Parser, DeepNestingFailsCleanly) {
  Parser parser;
  // An odd number of nots around 0 gives 1. One level past the limit throws, as do 100000 open
  // parentheses, and the parser still works afterwards.
  EXPECT_EQ(parser.Evaluate(Nots(Parser::kMaxDepth)), Parser::kMaxDepth % 2 ? "1" : "0");
  EXPECT_THROW(parser.Evaluate(Nots(Parser::kMaxDepth + 1)), ParserError);
  EXPECT_THROW(parser.Evaluate(std::string(100000, '(')), ParserError);
  EXPECT_EQ(parser.Evaluate("(not 1)"), "0");
}

// A built-in that counts its calls, to show every argument is evaluated.
std::string Count(const Arguments&, void* context) {
  // The context is the int counter passed at registration.
  ++*static_cast<int*>(context);
  return "0";
}

TEST(Parser, EvaluatesEveryArgumentAndRecoversAfterAnError) {
  Parser parser;
  int calls = 0;
  parser.RegisterFunction("probe", Count, &calls);
  // All three probes run, even the one behind a true first argument of or, and and gives 0 because
  // each probe returns "0".
  EXPECT_EQ(parser.Evaluate("(and (probe) (probe) (or 1 (probe)))"), "0");
  EXPECT_EQ(calls, 3);
  EXPECT_THROW(parser.Evaluate("(and (not (bogus)) 1"), ParserError);
  EXPECT_EQ(parser.Evaluate("(and 1 1)"), "1");
  // A registered function replaces a built-in of the same name.
  parser.RegisterFunction("and", Count, &calls);  // replaces the core function
  EXPECT_EQ(parser.Evaluate("(and 1 1)"), "0");
}

TEST(Parser, TheTextEndsAtItsFirstZeroByte) {
  Parser parser;
  // The 16-byte view contains a zero byte, and evaluation stops there, so the trailing ")" after
  // it raises no error.
  EXPECT_EQ(parser.Evaluate(std::string_view("(not 0)\0garbage)", 16)), "1");
}

// "", "0", "false", "no" and "n", in any case, are false; every other text, including " 0" and
// "f", is true.
TEST(IsTrue, FalseOnlyForTheFiveFalseWords) {
  for (const char* v : {"", "0", "false", "FALSE", "No", "n", "N"}) EXPECT_FALSE(IsTrue(v)) << v;
  for (const char* v : {" 0", "00", "off", "-1", "nope", "yes", "f"}) EXPECT_TRUE(IsTrue(v)) << v;
}

}  // namespace
}  // namespace filter
