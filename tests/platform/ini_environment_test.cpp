/*
 * Tests INI lookup and environment expansion. FindIniValue searches INI text, and ReadIniValue
 * does the same on a file after detecting its encoding. ExpandEnvironmentReferences replaces
 * %NAME% references with values from the process environment.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/environment.h"
#include "platform/ini_file.h"
#include "support/temp_home.h"

namespace platform {
namespace {

TEST(IniFile, FollowsThePrivateProfileRules) {
  // One text mixes a key before any section, CRLF and LF endings, padding around key and value, a
  // repeated key and a repeated section name, so each case probes one rule.
  const char* text =
      "top=ignored\n"
      "[URL]\r\n"
      "  FAQ  =  https://faq.example/?a=b  \r\n"
      "faq=second\n"
      "privacy='quoted value'\n"
      "mixed=\"only one side\n"
      "empty=\n"
      "[ url ]\n"
      "late=from a second section\n"
      "[Other]\n"
      "faq=other\n";
  // Sections and keys match without case. A key outside any section, or an unknown section, reads
  // as empty. Only a value quoted on both sides loses its quotes.
  struct {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"url", "faq", "https://faq.example/?a=b"},  // first match wins, trimmed
      {"URL", "Privacy", "quoted value"},
      {"url", "mixed", "\"only one side"},
      {"url", "empty", ""},
      {"url", "late", ""},  // only the first section of a name counts
      {"other", "FAQ", "other"},
      {"url", "top", ""},
      {"missing", "faq", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindIniValue(text, c.section, c.key), c.value) << c.section << "/" << c.key;
}

// 1100 two-byte characters behind a UTF-8 byte-order mark exceed the value limit. The cut must
// fall after 1023 whole characters, never inside one.
TEST(IniFile, CutsLongValuesAtCharacterBoundariesAndReadsUtf16) {
  testing_support::TempHome home;
  std::string path = home.Path() + "/a.ini";
  std::string longValue;
  for (int i = 0; i < 1100; ++i) longValue += "é";
  testing_support::WriteFile(path, "\xEF\xBB\xBF[s]\nk=" + longValue + "\n");
  std::string value = ReadIniValue(path, "s", "k");
  EXPECT_EQ(value.size(), 1023u * 2);  // 1023 characters of two bytes each

  // Builds a little-endian UTF-16 file by following each ASCII byte with a zero, behind the FF FE
  // mark.
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("[s]\r\nk=v\r\n")) utf16 += std::string{c, '\0'};
  testing_support::WriteFile(path, utf16);
  EXPECT_EQ(ReadIniValue(path, "S", "K"), "v");
  // A missing file reads as empty.
  EXPECT_EQ(ReadIniValue(home.Path() + "/none.ini", "s", "k"), "");
}

TEST(Environment, ExpandsSetNamesAndKeepsOthers) {
  // Set for the cases and unset at the end so later tests see no trace of it.
  setenv("VUMO_TEST_DIR", "/opt/v", 1);
  struct {
    const char* text;
    const char* expanded;
  } cases[] = {
      {"%VUMO_TEST_DIR%/bin", "/opt/v/bin"},
      {"%vumo_test_dir%", "/opt/v"},  // names without case, as on the desktop
      {"%NOT_SET_X%%VUMO_TEST_DIR%", "%NOT_SET_X%/opt/v"},
      {"100% sure", "100% sure"},
      {"%%", "%%"},
      {"a%VUMO_TEST_DIR", "a%VUMO_TEST_DIR"},
  };
  // Unset names, a lone %, %% and an unterminated reference all stay as written.
  for (const auto& c : cases) EXPECT_EQ(ExpandEnvironmentReferences(c.text), c.expanded) << c.text;
  unsetenv("VUMO_TEST_DIR");
}

}  // namespace
}  // namespace platform
