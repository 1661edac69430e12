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
// A built-in that reads the machine or the record under test and can say what it read: `read`
// is null unless an observer watches the evaluation, and then receives a short description of
// what was looked at and found (so normal evaluations build no such text).
using ProbeFunction = std::string (*)(const Arguments& args, void* context, std::string* read);

// Told how an evaluation proceeds, to explain it. Calls nest: depth 1 is the outermost call.
// Called on the thread that evaluates.
class EvaluationObserver {
 public:
  virtual ~EvaluationObserver() = default;
  // An evaluation of `expression` (the text as read: up to its first zero byte) begins.
  virtual void OnBegin(std::string_view expression) = 0;
  // The "(" at byte `offset` of the expression opened a call at `depth`.
  virtual void OnOpen(int depth, size_t offset) = 0;
  // The call at `depth` is about to run the function `name` with its evaluated arguments.
  virtual void OnCall(int depth, const std::string& name, const Arguments& args) = 0;
  // The call at `depth` gave `value`; `read` is what a probe read ("" for other functions).
  virtual void OnValue(int depth, const std::string& value, const std::string& read) = 0;
  // The evaluation ended with `value`.
  virtual void OnEnd(const std::string& value) = 0;
  // The evaluation ended with the error `message`, raised with reading at byte `offset`, inside
  // the innermost call that was opened and gave no value yet (none: at the top level).
  virtual void OnError(const std::string& message, size_t offset) = 0;
};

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
  void RegisterFunction(const std::string& name, ProbeFunction function, void* context);

  // Tells `observer` (which must outlive the evaluations; nullptr: nobody) of every following
  // evaluation. Without one, evaluating costs nothing extra.
  void SetObserver(EvaluationObserver* observer) { observer_ = observer; }

  // The value of `expression`. The text ends at its first zero byte, as a C string would.
  // Throws ParserError; nothing raised by a built-in is caught.
  std::string Evaluate(std::string_view expression);

 private:
  struct Entry {
    ParserFunction function;  // one of the two is set
    ProbeFunction probe;
    void* context;
  };
  class Reader;

  std::string EvaluateLevel(Reader& reader);
  // Runs the call whose list (name first) is `values`, at `depth`.
  std::string Call(Arguments& values, int depth);

  std::map<std::string, Entry> functions_;
  int depth_ = 0;
  EvaluationObserver* observer_ = nullptr;
};

}  // namespace filter
