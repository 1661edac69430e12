/*
 * Reads and evaluates a filter expression in one recursive pass. Reader turns the text into
 * tokens, EvaluateLevel collects one parenthesised list per recursion, and Call looks the list's
 * first element up in the function table and runs it. Atoms and nested results become arguments in
 * order, so the innermost calls run first. depth_ counts the open parentheses across the recursion
 * and is the depth the observer is told; when an observer is set, it hears each open, call, value,
 * end and error.
 */
#include "filter/parser.h"

#include "filter/core_functions.h"
#include "platform/text.h"

namespace filter {

bool IsTrue(std::string_view value) {
  // Only ASCII letters are folded, so "FALSE" and "No" are false while "00" and " 0" are true.
  std::string folded = platform::ToLowerAscii(value);
  return !(folded.empty() || folded == "0" || folded == "false" || folded == "no" ||
           folded == "n");
}

// Splits the expression into tokens: "(", ")", atoms and the end of input.
class Parser::Reader {
 public:
  enum class Kind { Open, Close, Atom, End };
  struct Token {
    Kind kind;
    std::string text;
  };

  explicit Reader(std::string_view text) : text_(text.substr(0, text.find('\0'))) {}

  std::string_view Text() const { return text_; }
  // The byte the next token is read from.
  size_t Position() const { return pos_; }

  Token Next() {
    while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
    if (pos_ == text_.size()) return {Kind::End, {}};
    char c = text_[pos_++];
    if (c == '(') return {Kind::Open, {}};
    if (c == ')') return {Kind::Close, {}};
    if (c == '"') return {Kind::Atom, Quoted()};
    return {Kind::Atom, Unquoted(c)};
  }

 private:
  static bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

  std::string Quoted() {
    std::string atom;
    while (pos_ < text_.size()) {
      char c = text_[pos_++];
      if (c == '"') return atom;
      atom += c == '\\' ? Escaped() : c;
    }
    return atom;  // unterminated: the text read so far
  }

  std::string Unquoted(char first) {
    std::string atom(1, first);  // a leading backslash is an ordinary character
    // An unquoted atom stops only at white space or ")", so a(b or a"b is read as one atom.
    while (pos_ < text_.size() && !IsSpace(text_[pos_]) && text_[pos_] != ')') {
      char c = text_[pos_++];
      atom += c == '\\' ? Escaped() : c;
    }
    return atom;
  }

  // The character a backslash (just consumed) and its follower stand for.
  char Escaped() {
    // A backslash at the very end, or one followed by anything but ", \, n or t, fails the whole
    // evaluation.
    if (pos_ == text_.size()) throw ParserError("Invalid escape");
    char c = text_[pos_++];
    switch (c) {
      case '"':
      case '\\':
        return c;
      case 'n':
        return '\n';
      case 't':
        return '\t';
      default:
        throw ParserError(std::string("Invalid escape \\") + c);
    }
  }

  std::string_view text_;
  size_t pos_ = 0;
};

Parser::Parser() { RegisterCoreFunctions(*this); }

void Parser::RegisterFunction(const std::string& name, ParserFunction function, void* context) {
  functions_[name] = Entry{function, nullptr, context};
}

void Parser::RegisterFunction(const std::string& name, ProbeFunction function, void* context) {
  functions_[name] = Entry{nullptr, function, context};
}

std::string Parser::Evaluate(std::string_view expression) {
  // A previous evaluation that threw may have left depth_ above zero.
  depth_ = 0;
  Reader reader(expression);
  if (!observer_) return EvaluateLevel(reader);
  observer_->OnBegin(reader.Text());
  try {
    std::string value = EvaluateLevel(reader);
    observer_->OnEnd(value);
    return value;
  } catch (const ParserError& e) {
    observer_->OnError(e.what(), reader.Position());
    throw;
  }
}

std::string Parser::EvaluateLevel(Reader& reader) {
  Arguments values;
  for (;;) {
    Reader::Token token = reader.Next();
    switch (token.kind) {
      case Reader::Kind::Atom:
        values.push_back(std::move(token.text));
        break;
      case Reader::Kind::Open:
        // Each level is one level of recursion here, so the depth is bounded.
        if (++depth_ > kMaxDepth)
          throw ParserError("Expression nested too deeply (more than " +
                            std::to_string(kMaxDepth) + " levels)");
        // The position is just past the "(", so one less is the offset of the "(" itself.
        if (observer_) observer_->OnOpen(depth_, reader.Position() - 1);
        values.push_back(EvaluateLevel(reader));
        break;
      case Reader::Kind::Close:
        // For "(eq a b)": "(" raises depth_ to 1, the level reads eq, a and b, ")" lowers depth_
        // to 0, and Call runs at depth 1, the depth OnOpen was given. A ")" at the top level takes
        // depth_ below zero.
        if (--depth_ < 0) throw ParserError("Too many closing parenthesis");
        if (values.empty()) throw ParserError("Empty function call");
        return Call(values, depth_ + 1);
      case Reader::Kind::End:
        // A single top-level value is the result and an empty expression gives ""; two top-level
        // values or an unclosed "(" fail.
        if (values.size() > 1 || depth_ > 0)
          throw ParserError("Malformed s-expression.  Missing closing parenthesis?");
        return values.empty() ? std::string() : std::move(values.front());
    }
  }
}

std::string Parser::Call(Arguments& values, int depth) {
  std::string name = std::move(values.front());
  values.erase(values.begin());
  // The observer hears the name and arguments before the lookup, so a trace shows an unknown
  // function with its arguments before the error.
  if (observer_) observer_->OnCall(depth, name, values);
  auto it = functions_.find(name);
  if (it == functions_.end()) throw ParserError("Unrecognized function " + name);
  const Entry& entry = it->second;
  // Without an observer, a probe gets a null read pointer and builds no note. OnValue is reached
  // only when the function returns; a throw skips it.
  if (!observer_)
    return entry.probe ? entry.probe(values, entry.context, nullptr)
                       : entry.function(values, entry.context);
  std::string read;
  std::string value = entry.probe ? entry.probe(values, entry.context, &read)
                                  : entry.function(values, entry.context);
  observer_->OnValue(depth, value, read);
  return value;
}

}  // namespace filter
