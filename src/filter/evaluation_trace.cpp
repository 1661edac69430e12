/*
 * Builds an explanation of one evaluation from the parser's observer callbacks, and renders
 * values, texts and function names in quoted, escaped, length-capped forms. OnBegin clears
 * everything. Each "(" adds a Call and pushes its index on open_; OnCall fills the innermost open
 * call, and OnValue finishes it and pops it. As a result calls_ stays in reading order, with a
 * parent before its children. OnError marks the innermost open call, and Format walks calls_ once,
 * indenting each line by its depth.
 */
#include "filter/evaluation_trace.h"

#include <algorithm>
#include <cstdio>

#include "platform/text.h"

namespace filter {
namespace {

// A probe's note may quote a value and a path or two; anything longer is cut.
constexpr size_t kReadCharacters = 4 * kShownValueCharacters;

// Writes one byte as four characters, \x and two lowercase hex digits; the buffer holds those four
// and the terminating zero.
void AppendHex(std::string& out, unsigned char byte) {
  char hex[5];
  std::snprintf(hex, sizeof hex, "\\x%02x", byte);
  out += hex;
}

// `text` escaped as in a quoted atom (quotes and backslashes only when `quoted`), cut after
// kShownValueCharacters characters; the cut text's whole length follows it.
std::string Escaped(std::string_view text, bool quoted) {
  std::string out = quoted ? "\"" : "";
  size_t pos = 0;
  // Counts code points, not bytes, so the cut never splits a UTF-8 sequence: a text of 200
  // one-byte characters shows 160 of them, then the closing quote and "...(200 bytes)".
  for (size_t shown = 0; pos < text.size() && shown < kShownValueCharacters; ++shown) {
    size_t start = pos;
    uint32_t c = platform::NextCodePoint(text, pos);
    // A lead byte of 0x80 or more that was consumed as a single byte is taken as malformed, and is
    // written as \xNN rather than copied.
    bool malformed = static_cast<unsigned char>(text[start]) >= 0x80 && pos - start == 1;
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (malformed || c < 0x20 || c == 0x7f) {
      AppendHex(out, static_cast<unsigned char>(text[start]));
    } else {
      if (quoted && (c == '"' || c == '\\')) out += '\\';
      out.append(text.substr(start, pos - start));
    }
  }
  if (quoted) out += '"';
  if (pos < text.size()) out += "...(" + std::to_string(text.size()) + " bytes)";
  return out;
}

// A function name as written when it needs no quotes, else quoted.
std::string ShownName(std::string_view name) {
  // An empty name is never plain, so it shows as a pair of quotes; a plain name still goes through
  // Escaped, so malformed bytes in it become \xNN.
  bool plain = !name.empty();
  for (char c : name)
    if (c == ' ' || (c >= '\t' && c <= '\r') || c == '(' || c == ')' || c == '"' || c == '\\' ||
        static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      plain = false;
  return plain ? Escaped(name, false) : Escaped(name, true);
}

}  // namespace

std::string ShownValue(std::string_view value) { return Escaped(value, true); }

std::string ShownText(std::string_view text) { return Escaped(text, false); }

std::string ShownTruth(std::string_view value) {
  return ShownValue(value) + (IsTrue(value) ? " (true)" : " (false)");
}

void EvaluationTrace::OnBegin(std::string_view expression) {
  expression_.assign(expression);
  calls_.clear();
  open_.clear();
  failed_ = false;
  error_.clear();
  value_.clear();
}

void EvaluationTrace::OnOpen(int depth, size_t offset) {
  // The parent's own text ends where its first nested call starts, so an unfinished parent later
  // shows only the part before its arguments' calls; later children leave that end alone.
  if (!open_.empty()) {
    Call& parent = calls_[open_.back()];
    if (parent.sourceEnd == std::string::npos) parent.sourceEnd = offset;
  }
  Call& call = calls_.emplace_back();
  call.depth = depth;
  call.offset = offset;
  open_.push_back(calls_.size() - 1);
}

void EvaluationTrace::OnCall(int, const std::string& name, const Arguments& args) {
  // Depth is not used, because the innermost open call is the one being run; a callback that
  // arrives with nothing open is ignored.
  if (open_.empty()) return;
  Call& call = calls_[open_.back()];
  call.called = true;
  call.name = ShownName(name);
  call.args.clear();
  for (const std::string& arg : args) call.args.push_back(ShownValue(arg));
}

void EvaluationTrace::OnValue(int, const std::string& value, const std::string& read) {
  if (open_.empty()) return;
  Call& call = calls_[open_.back()];
  call.finished = true;
  call.value = ShownValue(value);
  call.read = platform::FirstCharacters(read, kReadCharacters);
  // Popping here is what makes the next OnCall or OnValue reach the enclosing call.
  open_.pop_back();
}

void EvaluationTrace::OnEnd(const std::string& value) { value_ = ShownTruth(value); }

void EvaluationTrace::OnError(const std::string& message, size_t offset) {
  failed_ = true;
  error_ = ShownText(message);
  if (open_.empty()) return;
  Call& call = calls_[open_.back()];
  call.error = error_;
  // A call that opened no nested call has no end yet, so its text runs to where reading stopped.
  if (call.sourceEnd == std::string::npos) call.sourceEnd = offset;
}

std::string EvaluationTrace::SourceOf(const Call& call) const {
  size_t end = std::min(call.sourceEnd, expression_.size());
  std::string text;
  bool space = false;  // white space (line breaks included) shown as one space
  // Reading stops at four times the shown length, so a long text costs bounded work before the
  // final cut.
  for (size_t i = call.offset; i < end && text.size() < 4 * kShownValueCharacters; ++i) {
    char c = expression_[i];
    if (c == ' ' || (c >= '\t' && c <= '\r')) {
      space = true;
      continue;
    }
    if (space && !text.empty()) text += ' ';
    space = false;
    text += c;
  }
  return ShownText(platform::FirstCharacters(text, kShownValueCharacters));  // "..." follows
}

std::string EvaluationTrace::Format(const std::string& indent) const {
  std::string out;
  for (const Call& call : calls_) {
    out += indent;
    out.append(2 * static_cast<size_t>(call.depth - 1), ' ');
    if (call.called) {
      out += "(" + call.name;
      for (const std::string& arg : call.args) out += " " + arg;
      out += ")";
    } else {
      out += SourceOf(call) + " ...";
    }
    if (call.finished) {
      out += " = " + call.value;
      if (!call.read.empty()) out += "   read " + call.read;
    } else if (!call.error.empty()) {
      out += "   failed: " + call.error;
    }
    out += "\n";
  }
  if (failed_)
    out += indent + "error: " + error_ + "\n";
  else if (!value_.empty())
    out += indent + "value: " + value_ + "\n";
  return out;
}

}  // namespace filter
