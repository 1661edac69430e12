#include "engine/registration_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/file_text.h"
#include "platform/text.h"
#include "platform/trace.h"

namespace engine {
namespace {

constexpr std::string_view kBegin = ">begin", kEnd = ">end";

// The section state machine, fed one line at a time.
class SectionParser {
 public:
  void Line(std::string_view raw) {
    ++lineNumber_;
    std::string line = platform::Trim(platform::ValidUtf8(raw));  // the file is UTF-8 text
    if (line.empty() || line[0] == '#') return;
    if (state_ == State::Skipping) {
      if (platform::StartsWithNoCase(line, kEnd)) Close(false);
    } else if (state_ == State::Between) {
      Open(line);
    } else {
      Inside(line);
    }
  }

  // The result; a section still open is kept, but the file is then invalid, also when the
  // open section has no name (a file cut off after ">begin" is not complete).
  RegistrationFile Finish() {
    if (state_ == State::Inside) {
      file_.sections[name_].push_back(std::move(pairs_));
      file_.valid = false;
    } else if (state_ == State::Skipping && !name_.empty()) {
      file_.sections[name_].push_back(std::move(pairs_));
    }
    return std::move(file_);
  }

  // The number of the first line in error, 0 when there was none.
  size_t ErrorLine() const { return errorLine_; }

 private:
  enum class State { Between, Inside, Skipping };

  void Open(const std::string& line) {
    if (!platform::StartsWithNoCase(line, kBegin)) return Error();
    name_ = platform::ToLowerAscii(std::string_view(line).substr(kBegin.size()));
    pairs_.clear();
    state_ = State::Inside;
  }

  void Inside(const std::string& line) {
    if (platform::StartsWithNoCase(line, kEnd)) {
      if (platform::ToLowerAscii(std::string_view(line).substr(kEnd.size())) != name_)
        return Error();
      return Close(true);
    }
    size_t colon = line.find(':');
    if (colon == std::string::npos) return Error();
    std::string key = line.substr(0, colon);
    // Record fields are read by their exact names later; all other keys are case-blind.
    if (name_ != "record") key = platform::ToLowerAscii(key);
    pairs_[std::move(key)] = line.substr(colon + 1);
  }

  // Ends the open section, storing its pairs or (after an error) dropping them.
  void Close(bool store) {
    if (store) file_.sections[name_].push_back(std::move(pairs_));
    name_.clear();
    pairs_.clear();
    state_ = State::Between;
  }

  // The open section (if any) stays open until the next ">end" line.
  void Error() {
    file_.valid = false;
    if (errorLine_ == 0) errorLine_ = lineNumber_;
    state_ = State::Skipping;
  }

  RegistrationFile file_;
  State state_ = State::Between;
  std::string name_;
  RegistrationSection pairs_;
  size_t lineNumber_ = 0, errorLine_ = 0;
};

// Cuts bytes, arriving in pieces of any size, into lines for the parser: a line ends at a line
// feed, and a carriage return right before it is dropped. A line longer than the limit is cut,
// the cut part is passed on and everything after it is ignored. Holds at most one line.
class LineSplitter {
 public:
  explicit LineSplitter(SectionParser& parser) : parser_(parser) {}

  // False once reading can stop.
  bool Feed(std::string_view bytes) {
    while (!stopped_ && !bytes.empty()) {
      size_t feed = bytes.find('\n');
      // One byte beyond the limit may be the carriage return of a line that still fits.
      size_t room = kMaxRegistrationLine + 2 - line_.size();
      line_.append(bytes.substr(0, std::min(feed, room)));
      if (line_.size() > kMaxRegistrationLine + 1) return Stop();
      if (feed == std::string_view::npos) break;
      if (!line_.empty() && line_.back() == '\r') line_.pop_back();
      if (line_.size() > kMaxRegistrationLine) return Stop();
      parser_.Line(line_);
      line_.clear();
      bytes.remove_prefix(feed + 1);
    }
    return !stopped_;
  }

  // The last line, which has no line feed.
  void Finish() {
    if (stopped_ || line_.empty()) return;
    if (line_.size() > kMaxRegistrationLine) {
      Stop();
    } else {
      parser_.Line(line_);
    }
  }

 private:
  bool Stop() {
    line_.resize(kMaxRegistrationLine);
    parser_.Line(line_);
    line_.clear();
    stopped_ = true;
    return false;
  }

  SectionParser& parser_;
  std::string line_;
  bool stopped_ = false;
};

RegistrationFile Invalid() {
  RegistrationFile file;
  file.valid = false;
  return file;
}

// Feeds the open file to `lines` until its end or an over-long line; false on a read error.
// Registration files are a few kilobytes; anything past this bound is not one, and reading on
// would only grow the parsed sections.
constexpr size_t kMaxFileBytes = 8u << 20;

bool ReadLines(int fd, LineSplitter& lines) {
  char buffer[4096];
  for (size_t total = 0;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    total += static_cast<size_t>(n);
    if (total > kMaxFileBytes) {
      errno = EFBIG;
      return false;
    }
    if (n == 0 || !lines.Feed(std::string_view(buffer, static_cast<size_t>(n)))) return true;
  }
}

}  // namespace

const std::vector<RegistrationSection>& RegistrationFile::Sections(const std::string& name) const {
  static const std::vector<RegistrationSection> kNone;
  auto found = sections.find(name);
  return found == sections.end() ? kNone : found->second;
}

RegistrationFile ParseRegistrationText(std::string_view text) {
  SectionParser parser;
  LineSplitter lines(parser);
  lines.Feed(text);
  lines.Finish();
  return parser.Finish();
}

RegistrationFile ReadRegistrationFile(const std::string& path) {
  platform::UniqueFd fd = platform::OpenRegularFile(path);
  if (!fd.Valid()) {
    platform::Trace("registration file: cannot open " + path + ": " + std::strerror(errno));
    return Invalid();
  }
  SectionParser parser;
  LineSplitter lines(parser);
  bool read = ReadLines(fd.Get(), lines);
  int error = errno;
  fd.Reset();
  if (!read) {
    platform::Trace("registration file: cannot read " + path + ": " + std::strerror(error));
    return Invalid();
  }
  lines.Finish();
  size_t errorLine = parser.ErrorLine();
  RegistrationFile file = parser.Finish();
  if (errorLine != 0)
    platform::Trace("registration file: " + path + " line " + std::to_string(errorLine) +
                    " is not in the expected format");
  else if (!file.valid)
    platform::Trace("registration file: " + path + " ends inside a section");
  return file;
}

}  // namespace engine
