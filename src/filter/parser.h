#pragma once
// The filter language: s-expressions over text values, read and evaluated in one pass, left to
// right and innermost first. Every value is a byte string (UTF-8 text); functions answering yes
// or no return "1" or "0". Functions live in a table by exact (case-sensitive) name; other
// layers add their own with RegisterFunction. A Parser is used by one thread at a time.
#include <cstddef>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace filter {

// The language's one error: a message text and nothing else.
class ParserError : public std::exception {
 public:
  explicit ParserError(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

using Arguments = std::vector<std::string>;
// A built-in: receives its evaluated arguments (without the name) and the context registered
// with it; returns one value. May throw ParserError.
using ParserFunction = std::string (*)(const Arguments& args, void* context);

// A built-in's check of its argument count: throws ParserError(message) when it is wrong.
void RequireAtLeast(const Arguments& args, size_t count, const char* message);
void RequireExactly(const Arguments& args, size_t count, const char* message);

// False for "", "0", "false", "no" and "n" (ASCII case folded); every other value is true.
bool IsTrue(std::string_view value);

class Parser {
 public:
  // Deepest nesting of parentheses an expression may have.
  static constexpr int kMaxDepth = 200;

  // Registers the core functions "and", "or", "not", "eq", "match", "concat", "subseq",
  // "in-list".
  Parser();

  // Stores `function` under `name`, replacing an entry of that name.
  void RegisterFunction(const std::string& name, ParserFunction function, void* context);

  // The value of `expression`. The text ends at its first zero byte, as a C string would.
  // Throws ParserError; nothing raised by a built-in is caught.
  std::string Evaluate(std::string_view expression);

 private:
  struct Entry {
    ParserFunction function;
    void* context;
  };
  class Reader;

  std::string EvaluateLevel(Reader& reader);
  std::string Call(Arguments& values);

  std::map<std::string, Entry> functions_;
  int depth_ = 0;
};

}  // namespace filter
