#pragma once
// Explaining an evaluation: an observer that keeps its calls as a tree, and the text forms the
// explanations show values in. Every text kept is cut to a few hundred characters, so a trace
// stays linear in the size of the expression whatever the values are. Used by one thread at a
// time, like the parser it watches.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "filter/parser.h"

namespace filter {

// Characters of one value shown before it is cut.
inline constexpr size_t kShownValueCharacters = 160;

// `value` as the language writes it: in double quotes, with \" \\ \n \t escapes, other control
// characters and malformed bytes as \xNN. A longer value is cut after kShownValueCharacters
// characters, and its closing quote is followed by "...(N bytes)" with its whole length.
std::string ShownValue(std::string_view value);

// `text` (a path, a key name) as it is, cut like a value and with its control characters
// escaped like a value's.
std::string ShownText(std::string_view text);

// `value` shown, and whether the filter language counts it as true: `"1" (true)`.
std::string ShownTruth(std::string_view value);

class EvaluationTrace final : public EvaluationObserver {
 public:
  // One call of the expression, in reading order (a call before its arguments' calls).
  struct Call {
    int depth = 0;                  // 1 for the outermost call
    size_t offset = 0;              // of its "(" in the expression
    size_t sourceEnd = std::string::npos;  // while unfinished: where its own text ends
    bool called = false;            // its name and arguments are known
    std::string name;               // shown forms from here on
    std::vector<std::string> args;
    bool finished = false;          // it gave a value
    std::string value;
    std::string read;               // what its probe read
    std::string error;              // the error the evaluation ended with, raised in this call
  };

  void OnBegin(std::string_view expression) override;
  void OnOpen(int depth, size_t offset) override;
  void OnCall(int depth, const std::string& name, const Arguments& args) override;
  void OnValue(int depth, const std::string& value, const std::string& read) override;
  void OnEnd(const std::string& value) override;
  void OnError(const std::string& message, size_t offset) override;

  const std::vector<Call>& Calls() const { return calls_; }
  bool Failed() const { return failed_; }
  const std::string& Error() const { return error_; }
  // The value the evaluation ended with, shown with its truth (ShownTruth); "" after an error.
  const std::string& Value() const { return value_; }

  // The tree, one call a line indented two spaces a level after `indent`, then a line
  // "value: ..." or "error: ...":
  //   (and "1" "X1") = "1"
  //     (reg-val-data "HKLM\\Maker" "Model") = "X1"   read HKLM\Maker : Model = "X1" (REG_SZ)
  //   value: "1" (true)
  // A call that had not finished when the evaluation failed shows its text as far as it was
  // read, ending in "...".
  std::string Format(const std::string& indent = "") const;

 private:
  std::string SourceOf(const Call& call) const;

  std::string expression_;
  std::vector<Call> calls_;
  std::vector<size_t> open_;  // calls opened and not finished, innermost last
  bool failed_ = false;
  std::string error_;
  std::string value_;
};

}  // namespace filter
