/*
 * Supplies the filter language's built-in functions. Each takes its arguments as strings and
 * returns a string, with truth values given as "1" and "0". A wrong argument count or a bad
 * pattern throws ParserError. RegisterCoreFunctions binds them by name with no context pointer,
 * since none of them reads it.
 */
#include "filter/core_functions.h"

// Must be defined before pcre2.h is included, because it selects the 8-bit code-unit API used
// below.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>

#include "filter/parser.h"
#include "platform/text.h"

namespace filter {

void RequireAtLeast(const Arguments& args, size_t count, const char* message) {
  if (args.size() < count) throw ParserError(message);
}

void RequireExactly(const Arguments& args, size_t count, const char* message) {
  if (args.size() != count) throw ParserError(message);
}
namespace {

const char* Bool(bool value) { return value ? "1" : "0"; }

// Used by eq and in-list, so "Yes" equals "yes".
bool EqualFolded(const std::string& a, const std::string& b) {
  return platform::EqualsNoCase(a, b);
}

std::string And(const Arguments& args, void*) {
  RequireAtLeast(args, 1, "At least one parameter required for and");
  // all_of stops at the first argument that IsTrue rejects.
  return Bool(std::all_of(args.begin(), args.end(), [](auto& v) { return IsTrue(v); }));
}

std::string Or(const Arguments& args, void*) {
  RequireAtLeast(args, 1, "At least one parameter required for or");
  return Bool(std::any_of(args.begin(), args.end(), [](auto& v) { return IsTrue(v); }));
}

std::string Not(const Arguments& args, void*) {
  RequireExactly(args, 1, "Exactly one parameter required for not");
  return Bool(!IsTrue(args[0]));
}

std::string Eq(const Arguments& args, void*) {
  RequireExactly(args, 2, "Exactly two parameters required for eq");
  return Bool(EqualFolded(args[0], args[1]));
}

// Compiles the pattern anew on every call (no options, bytes, no UTF mode) and matches it once
// anywhere in the subject.
std::string Match(const Arguments& args, void*) {
  RequireExactly(args, 2, "Exactly two parameters required for match");
  const std::string& pattern = args[0];
  const std::string& subject = args[1];
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   0, &error, &offset, nullptr);
  if (!code) throw ParserError("Unable to compile regular expression '" + pattern + "'");
  // One ovector pair is enough, since only whether a match exists is used. If creation fails, the
  // no-memory code leads to the internal-error throw.
  pcre2_match_data* data = pcre2_match_data_create(1, nullptr);
  int rc = data ? pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(),
                              0, 0, data, nullptr)
                : PCRE2_ERROR_NOMEMORY;
  // Both are freed before any return or throw. Any non-negative code counts as a match.
  pcre2_match_data_free(data);
  pcre2_code_free(code);
  if (rc >= 0) return "1";
  if (rc == PCRE2_ERROR_NOMATCH) return "0";
  throw ParserError("Internal error processing regular expression '" + pattern + "'");
}

std::string Concat(const Arguments& args, void*) {
  RequireAtLeast(args, 1, "Missing parameter for concat");
  std::string joined;
  for (const std::string& arg : args) joined += arg;
  return joined;
}

// Byte positions; negative start counts from the end, an end of zero or below too. Positions
// that still lie outside the text are clamped to it.
std::string Subseq(const Arguments& args, void*) {
  RequireAtLeast(args, 2, "Not enough parameters supplied to subseq");
  if (args.size() > 3) throw ParserError("Too many parameters supplied to subseq");
  const std::string& text = args[0];
  auto length = static_cast<int64_t>(text.size());
  // For "abcdef" (length 6), start -2 becomes 4, and with no end given the result is "ef".
  int64_t start = platform::ParseInt64(args[1]);
  if (start < 0) start += length;
  int64_t end = length;
  if (args.size() == 3) {
    end = platform::ParseInt64(args[2]);
    // An end of 0 means the end of the text: subseq("abcdef", 1, 0) gives "bcdef", and an end of
    // -1 gives "bcde".
    if (end <= 0) end += length;
  }
  start = std::clamp<int64_t>(start, 0, length);
  end = std::clamp<int64_t>(end, 0, length);
  // A start beyond the text, such as 10 clamped to 6, yields the empty string.
  if (start >= end) return {};
  return text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

std::string InList(const Arguments& args, void*) {
  RequireAtLeast(args, 2, "Not enough parameters for in-list");
  // The first argument is the value sought, compared case-blind against each later argument.
  return Bool(std::any_of(args.begin() + 1, args.end(),
                          [&](const std::string& v) { return EqualFolded(args[0], v); }));
}

}  // namespace

void RegisterCoreFunctions(Parser& parser) {
  parser.RegisterFunction("and", And, nullptr);
  parser.RegisterFunction("or", Or, nullptr);
  parser.RegisterFunction("not", Not, nullptr);
  parser.RegisterFunction("eq", Eq, nullptr);
  parser.RegisterFunction("match", Match, nullptr);
  parser.RegisterFunction("concat", Concat, nullptr);
  parser.RegisterFunction("subseq", Subseq, nullptr);
  parser.RegisterFunction("in-list", InList, nullptr);
}

}  // namespace filter
