/*
 * Checks that ReadFileAttributes reports size and times for a real file and tells a missing file
 * from a missing folder, and that FileTimeText prints file times in UTC.
 */
#include "platform/file_attributes.h"

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace platform {
namespace {

TEST(FileAttributes, TellsMissingFilesFromMissingPaths) {
  testing_support::TempHome home;
  std::string file = home.Path() + "/f";
  testing_support::WriteFile(file, "12345");
  FileAttributes attributes;
  EXPECT_EQ(ReadFileAttributes(file, attributes), FileStatus::Ok);
  EXPECT_EQ(attributes.size, 5u);
  EXPECT_GT(attributes.lastWriteTime, ToFileTime(1700000000, 0));
  EXPECT_GT(attributes.creationTime, 0u);

  struct {
    std::string path;
    FileStatus status;
  } cases[] = {
      {home.Path() + "/none", FileStatus::FileNotFound},
      {home.Path() + "/no/such/file", FileStatus::PathNotFound},
      {file + "/below", FileStatus::PathNotFound},
      {home.Path() + "/" + std::string(300, 'n'), FileStatus::OtherError},
  };
  for (const auto& c : cases) {
    FileAttributes none;
    // A path through a regular file counts as a missing folder, while a 300-character name is
    // another kind of failure.
    EXPECT_EQ(ReadFileAttributes(c.path, none), c.status) << c.path;
    // On any failure all three fields stay zero, which the sum of unsigned values checks at once.
    EXPECT_EQ(none.size + none.creationTime + none.lastWriteTime, 0u);
  }
}

TEST(FileAttributes, FileTimesPrintInUtc) {
  EXPECT_EQ(FileTimeText(0), "1601-01-01T00:00:00");
  EXPECT_EQ(FileTimeText(ToFileTime(0, 0)), "1970-01-01T00:00:00");
  // Nanoseconds are dropped, not rounded: 999999999 still prints :20.
  EXPECT_EQ(FileTimeText(ToFileTime(1247534060, 999999999)), "2009-07-14T01:14:20");
  EXPECT_EQ(FileTimeText(ToFileTime(4102444799, 0)), "2099-12-31T23:59:59");
  EXPECT_EQ(FileTimeText(ToFileTime(951782400, 0)), "2000-02-29T00:00:00");
  EXPECT_EQ(FileTimeText(uint64_t{1} << 63), "");
  // Times earlier than file time zero clamp to 0.
  EXPECT_EQ(ToFileTime(-20000000000, 0), 0u);  // before 1601
}

}  // namespace
}  // namespace platform
