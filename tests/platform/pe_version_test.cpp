/*
 * Tests reading a file version from the version resource of a PE image built by the test helpers.
 * FileVersionString reads a file, and FileVersionFromResource parses a bare resource. Both return
 * an empty string for anything they cannot read.
 */
#include "platform/pe_version.h"

#include <gtest/gtest.h>

#include "support/pe_builder.h"
#include "support/temp_home.h"

namespace platform {
namespace {

using testing_support::PeWithResource;
using testing_support::VersionResource;

TEST(PeVersion, ReadsFileVersionOfTheFirstTranslationThatHasOne) {
  testing_support::TempHome home;
  std::string path = home.Path() + "/notepad.exe";
  testing_support::WriteFile(
      path, PeWithResource(VersionResource({{0x0409, 0x04b0}}, {{"040904b0", "6.1.7600.16385"}})));
  // A single translation whose string table holds the version gives that text.
  EXPECT_EQ(FileVersionString(path), "6.1.7600.16385");

  // Translations in order: the first has no string table, the second an empty text, the third
  // one; the table name is found without case.
  std::string resource = VersionResource({{0x0407, 0x04e4}, {0x0409, 0x04b0}, {0x040c, 0x04b0}},
                                         {{"040904B0", ""}, {"040C04B0", "2.0"}});
  // The first translation is skipped for lacking a table and the second for its empty text. The
  // upper-case table names still match the lower-case codes.
  EXPECT_EQ(FileVersionFromResource(resource), "2.0");
  // Without any translation there is no version, even when a string table exists.
  EXPECT_EQ(FileVersionFromResource(VersionResource({}, {{"040904b0", "1.0"}})), "");
}

TEST(PeVersion, AnythingElseHasNoVersion) {
  testing_support::TempHome home;
  std::string path = home.Path() + "/f";
  std::string good =
      PeWithResource(VersionResource({{0x0409, 0x04b0}}, {{"040904b0", "6.1"}}));
  // A shell script, a bare MZ signature, and images cut after 300 bytes or short by 20 all give no
  // version.
  for (std::string content : {std::string("#!/bin/sh\n"), std::string("MZ"), good.substr(0, 300),
                              good.substr(0, good.size() - 20)}) {
    testing_support::WriteFile(path, content);
    EXPECT_EQ(FileVersionString(path), "") << content.size();
  }
  EXPECT_EQ(FileVersionString(home.Path() + "/missing"), "");
  EXPECT_EQ(FileVersionFromResource(""), "");
}

}  // namespace
}  // namespace platform
