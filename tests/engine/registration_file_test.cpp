/*
 * Tests the reader of registration files, where ReadRegistrationFile loads from disk and
 * ParseRegistrationText parses text in memory, and both give a RegistrationFile whose `valid` flag
 * and `sections` map (name to every section of that name, in file order) are checked. The cases
 * cover section markers, the split of pairs, errors that clear `valid` and skip ahead, sections
 * left open at the end, and the cut of over-long lines. The text cases are also run from disk
 * behind padding of several lengths, and both entry points must agree on every fixture, valid or
 * not.
 */
#include "engine/registration_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/file_text.h"
#include "support/temp_home.h"

namespace engine {
namespace {

using Sections = std::map<std::string, std::vector<RegistrationSection>>;

// VUMO_TEST_DATA is a build-time path to the test data; the trailing slash lets fixture names be
// appended directly.
const std::string kData = VUMO_TEST_DATA "/kelv/";

// One parse scenario: `name` labels failures inside loops, and `valid` and `sections` are the
// expected result.
struct Case {
  const char* name;
  std::string text;
  bool valid;
  Sections sections;
};

// The whole map is compared, so an extra or a missing section name fails the case as well as a
// wrong value.
void ExpectParse(const Case& c, const RegistrationFile& file) {
  EXPECT_EQ(file.valid, c.valid) << c.name;
  EXPECT_EQ(file.sections, c.sections) << c.name;
}

TEST(RegistrationFile, ReadsSectionsInFileOrder) {
  RegistrationFile file = ReadRegistrationFile(kData + "valid.kelv");
  EXPECT_TRUE(file.valid);
  // Each element of the returned vector is one section's key/value pairs.
  EXPECT_EQ(file.Sections("fileinfo"), (std::vector<RegistrationSection>{{{"id", "abc"}}}));
  EXPECT_EQ(file.Sections("mfgrinfo"), (std::vector<RegistrationSection>{{{"mfgr", "QORV"}}}));
  // Record keys keep their case; a value keeps a space after the colon and any later colon.
  EXPECT_EQ(file.Sections("record"),
            (std::vector<RegistrationSection>{
                {{"MFGR", "QORV"}, {"Model", "Aero 14"}, {"SERN", "X1:2"}},
                {{"MFGR", " QORV"}},
                {{"mfgr", "QORV"}}}));
  // Elsewhere keys are lower-cased, so a later "title" replaces "Title".
  EXPECT_EQ(file.Sections("message"),
            (std::vector<RegistrationSection>{
                {{"url", "https://example.com/offer?sern=%SERN%"}, {"title", "Second"}},
                {{"url", "https://example.com/other"}}}));
  // Only four names are present, so the fixture yields no section beyond those checked above.
  EXPECT_EQ(file.sections.size(), 4u);
  // A name that never occurs gives an empty vector.
  EXPECT_TRUE(file.Sections("absent").empty());
}

// The LF-only fixture serves as the baseline for the CR LF fixture below.
TEST(RegistrationFile, FileAndTextReadTheSame) {
  RegistrationFile lf = ReadRegistrationFile(kData + "valid.kelv");
  // Two of these fixtures are invalid, so the agreement is checked for error results as well as
  // for valid ones.
  for (const char* name : {"valid.kelv", "crlf.kelv", "unknown_line.kelv", "unclosed.kelv"}) {
    std::string path = kData + name;
    RegistrationFile read = ReadRegistrationFile(path);
    // The text is read with a cap of 1 << 20 bytes (1 MiB), and the dereference assumes the read
    // succeeded.
    RegistrationFile parsed = ParseRegistrationText(*platform::ReadFilePrefix(path, 1 << 20));
    EXPECT_EQ(read.valid, parsed.valid) << name;
    EXPECT_EQ(read.sections, parsed.sections) << name;
  }
  // Carriage returns before line feeds are dropped.
  RegistrationFile crlf = ReadRegistrationFile(kData + "crlf.kelv");
  EXPECT_TRUE(crlf.valid);
  // Equality with the LF fixture's sections means the line ends are the only difference the reader
  // sees.
  EXPECT_EQ(crlf.sections, lf.sections);
}

TEST(RegistrationFile, RejectsFilesWithFormatErrors) {
  // The capture collects trace lines emitted while it is in scope; exactly one is expected, for
  // the single stray line.
  testing_support::TraceCapture trace;
  // The section before the stray line is still read; the one after it is skipped.
  RegistrationFile unknown = ReadRegistrationFile(kData + "unknown_line.kelv");
  EXPECT_FALSE(unknown.valid);
  EXPECT_EQ(unknown.sections, (Sections{{"mfgrinfo", {{{"mfgr", "QORV"}}}}}));
  ASSERT_EQ(trace.Lines().size(), 1u);
  // The message names the file and the line number of the stray line.
  EXPECT_NE(trace.Lines()[0].find("unknown_line.kelv line 4 "), std::string::npos);
  // A section still open at the end is kept.
  RegistrationFile unclosed = ReadRegistrationFile(kData + "unclosed.kelv");
  EXPECT_FALSE(unclosed.valid);
  EXPECT_EQ(unclosed.Sections("record"), (std::vector<RegistrationSection>{{{"MFGR", "QORV"}}}));
}

// Four unreadable cases: a missing file, a directory, a device, and a file just over 8 MiB.
TEST(RegistrationFile, UnreadableFilesAreInvalid) {
  testing_support::TempHome home;
  std::string huge = home.Path() + "/huge.kelv";
  std::string line = ">beginrecord\nMFGR:VESK\n>endrecord\n";
  std::string text;
  while (text.size() <= (8u << 20)) text += line;
  testing_support::WriteFile(huge, text);
  // An empty text parses as valid (the "empty file" case below), so /dev/null is refused for what
  // it is, not for its content.
  for (std::string path : {kData + "absent.kelv", kData, std::string("/dev/null"), huge}) {
    RegistrationFile file = ReadRegistrationFile(path);
    EXPECT_FALSE(file.valid) << path;
    EXPECT_TRUE(file.sections.empty()) << path;
  }
}

// The marker words match in any case; the rest of the line, lower-cased, is the name, and a space
// after the marker stays in the name. The whole line is trimmed of white space, blank lines and
// lines starting with # are skipped, and a value keeps its leading space.
TEST(RegistrationText, SectionMarkersIgnoreCaseAndKeepTheRestOfTheLine) {
  const Case cases[] = {
      {"upper-case markers", ">BEGINmfgrinfo\nMFGR:QORV\n>ENDmfgrinfo\n", true,
       {{"mfgrinfo", {{{"mfgr", "QORV"}}}}}},
      {"space after the marker", ">begin mfgrinfo\nmfgr:QORV\n>end mfgrinfo\n", true,
       {{" mfgrinfo", {{{"mfgr", "QORV"}}}}}},
      {"mixed-case names", ">Begin MfgrInfo\n>END MFGRINFO\n", true, {{" mfgrinfo", {{}}}}},
      {"record named in capitals", ">beginRECORD\nMFGR:QORV\n>endRecord\n", true,
       {{"record", {{{"MFGR", "QORV"}}}}}},
      {"empty name", ">begin\nk:v\n>END\n", true, {{"", {{{"k", "v"}}}}}},
      {"surrounding white space", "\t\v>beginx \f\n  k: v \t\r\n\n   \n>endx\r\n", true,
       {{"x", {{{"k", " v"}}}}}},
      {"comments", "# >beginx\n>beginx\n#k\n  # k:v\n>endx\n#", true, {{"x", {{}}}}},
      {"several of a name", ">beginx\nn:1\n>endx\n>beginy\n>endy\n>beginx\nn:2\n>endx\n", true,
       {{"x", {{{"n", "1"}}, {{"n", "2"}}}}, {"y", {{}}}}},
      {"empty file", "", true, {}},
  };
  for (const Case& c : cases) ExpectParse(c, ParseRegistrationText(c.text));
}

// Keys lose their case outside sections named record, a space before the colon stays in the key,
// and a repeated key keeps the last value. Only ASCII letters are lower-cased, so "ÉTÉ" becomes
// "ÉtÉ".
TEST(RegistrationText, PairsSplitAtTheFirstColon) {
  const Case cases[] = {
      {"keys lower-cased outside records", ">beginfileinfo\nID:abc\nMFGR :QORV\n>endfileinfo\n",
       true, {{"fileinfo", {{{"id", "abc"}, {"mfgr ", "QORV"}}}}}},
      {"record keys exact", ">beginrecord\nMFGR:QORV\nmfgr:x\nMFGR: QORV\n>endrecord\n", true,
       {{"record", {{{"MFGR", " QORV"}, {"mfgr", "x"}}}}}},
      {"later value wins", ">beginx\nURL:a\nurl:b\nUrl:c\n>endx\n", true,
       {{"x", {{{"url", "c"}}}}}},
      {"empty key and value", ">beginx\n:v\nk:\n>endx\n", true, {{"x", {{{"", "v"}, {"k", ""}}}}}},
      {"ASCII case only", ">beginx\n\xC3\x89T\xC3\x89:\xC3\x89T\xC3\x89\n>endx\n", true,
       {{"x", {{{"\xC3\x89t\xC3\x89", "\xC3\x89T\xC3\x89"}}}}}},
  };
  for (const Case& c : cases) ExpectParse(c, ParseRegistrationText(c.text));
}

// An error clears `valid` and skips every line up to and including the next end line, whatever its
// name, and the section open at the error is not kept. For example, in "end with another name" the
// wrong >endy starts the skip, so beginz and its pair are skipped through >endz and only w
// survives.
TEST(RegistrationText, ErrorsSkipToTheNextEndLine) {
  const Case cases[] = {
      {"unknown line outside sections", "registered\n>beginx\nk:v\n>endx\n>beginy\n>endy\n",
       false, {{"y", {{}}}}},
      {"end outside sections", ">endx\n>beginx\n>endx\n>beginy\n>endy\n", false, {{"y", {{}}}}},
      {"pair without colon", ">beginx\nk:v\nregistered\nn:1\n>endx\n>beginy\n>endy\n", false,
       {{"y", {{}}}}},
      {"begin inside a section", ">beginx\n>beginy\n>endy\n>beginz\n>endz\n", false,
       {{"z", {{}}}}},
      {"end with another name", ">beginx\nk:v\n>endy\n>beginz\nn:1\n>endz\n>beginw\n>endw\n",
       false, {{"w", {{}}}}},
      {"end name compared exactly", ">beginx\n>endx y\n>END\n", false, {}},
  };
  for (const Case& c : cases) ExpectParse(c, ParseRegistrationText(c.text));
}

// If the text ends while a section is open, even during a skip, that section is kept with the
// pairs read before any error.
TEST(RegistrationText, OpenSectionAtTheEndIsKeptButInvalid) {
  const Case cases[] = {
      {"never closed", ">beginx\nk:v\n", false, {{"x", {{{"k", "v"}}}}}},
      {"pairs before an error", ">beginx\nk:v\nregistered\nn:1\n", false, {{"x", {{{"k", "v"}}}}}},
      {"after a wrong end", ">beginx\nk:v\n>endy\n", false, {{"x", {{{"k", "v"}}}}}},
      // A file cut off inside a section is incomplete, whatever the section is called.
      {"unnamed", ">begin\nk:v\n", false, {{"", {{{"k", "v"}}}}}},
  };
  for (const Case& c : cases) ExpectParse(c, ParseRegistrationText(c.text));
}

// Comment lines filling `bytes` bytes, so the lines after them cross a read buffer's end.
std::string Comments(size_t bytes) {
  std::string text;
  while (text.size() < bytes) {
    // Each line is at most 100 bytes with its LF, and the last is shortened so the total is
    // exactly `bytes`; for 250 that is 100 + 100 + 50, and for 0 the text is empty.
    size_t length = std::min<size_t>(100, bytes - text.size());
    text += std::string(length - 1, '#') + "\n";
  }
  return text;
}

// A line is kept whole up to 2047 bytes before its LF. A longer line is cut at 2047 bytes, the cut
// part is read as a line and reading stops, so anything after it is ignored.
TEST(RegistrationText, LongLineIsCutAndEndsTheReading) {
  // 2 + 2045 = 2047 bytes.
  const std::string v(2045, 'v');  // "k:" + v fills a line exactly
  const Case cases[] = {
      {"longest line", ">beginx\nk:" + v + "\n>endx\n", true, {{"x", {{{"k", v}}}}}},
      {"longest line with CR LF", ">beginx\r\nk:" + v + "\r\n>endx\r\n", true,
       {{"x", {{{"k", v}}}}}},
      {"one byte more", ">beginx\nk:" + v + "w\n>endx\n", false, {{"x", {{{"k", v}}}}}},
      {"CR not before LF counts", ">beginx\nk:" + v + "\rw\n>endx\n", false,
       {{"x", {{{"k", v}}}}}},
      // The half character left by the cut reads as U+FFFD, as does a Latin-1 byte.
      {"cut inside a character", ">beginx\nk:" + v.substr(1) + "\xC3\xA9\n>endx\n", false,
       {{"x", {{{"k", v.substr(1) + "\xEF\xBF\xBD"}}}}}},
      {"not UTF-8", ">beginx\nk:Z\xFCrich\n>endx\n", true, {{"x", {{{"k", "Z\xEF\xBF\xBDrich"}}}}}},
      // The cut part closes the section; the stray line after it is never read.
      {"cut part is a line", ">beginx\nk:v\n>endx" + std::string(3000, ' ') + "y\nregistered\n",
       true, {{"x", {{{"k", "v"}}}}}},
      {"last line without LF", ">beginx\n>endx" + std::string(2042, ' ') + "y", true,
       {{"x", {{}}}}},
  };
  testing_support::TempHome home;
  for (const Case& c : cases) {
    ExpectParse(c, ParseRegistrationText(c.text));
    // The same cases are read from a file after 0, 4000 and 4094 bytes of comment padding, which
    // moves where each line starts within the file.
    for (size_t offset : {0u, 4000u, 4094u}) {
      std::string path = home.Path() + "/long.kelv";
      // The same path is rewritten for each case and offset.
      testing_support::WriteFile(path, Comments(offset) + c.text);
      SCOPED_TRACE(offset);
      ExpectParse(c, ReadRegistrationFile(path));
    }
  }
}

}  // namespace
}  // namespace engine
