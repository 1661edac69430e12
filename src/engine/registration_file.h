#pragma once
// The ".kelv" registration file left by product-registration software: UTF-8 text, one item per
// line. Sections run from a ">begin<name>" line to an ">end<name>" line (both markers in any
// case, the name lower-cased); each line between is a "key:value" pair, split at the first ":"
// with the value kept unchanged and the key lower-cased except in sections named "record". Lines
// are stripped of white space at both ends; empty lines and lines starting with "#" are skipped.
// Pure parsing, safe from any thread.
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Longest line in bytes: a longer line is cut after this many bytes, the cut part is read as a
// line and reading stops there.
inline constexpr size_t kMaxRegistrationLine = 2047;

using RegistrationSection = std::map<std::string, std::string>;  // key -> value

struct RegistrationFile {
  std::map<std::string, std::vector<RegistrationSection>> sections;  // name -> sections in order
  bool valid = true;  // the whole file parsed without error

  // The sections of a name ({} when none).
  const std::vector<RegistrationSection>& Sections(const std::string& name) const;
};

// The parse of a file's bytes. A line that is not a section start outside a section, a line
// without ":" inside one, or an ">end" line with another name makes the file invalid; lines up to
// the next ">end" line are then ignored. A section still open at the end is kept but makes the
// file invalid too.
RegistrationFile ParseRegistrationText(std::string_view text);

// Reads and parses a file one line at a time. A file that cannot be opened or read, or is not a
// regular file, is invalid.
RegistrationFile ReadRegistrationFile(const std::string& path);

}  // namespace engine
