#include "platform/file_text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "support/temp_home.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

unsigned ModeOf(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(FileText, ATemporaryFileIsNewAndPrivate) {
  testing_support::TempHome home;
  std::string first, second;
  int a = CreateTemporaryFile(home.Path(), "UPD", ".tmp", first);
  int b = CreateTemporaryFile(home.Path(), "UPD", ".tmp", second);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_NE(first, second);
  EXPECT_TRUE(fs::path(first).filename().string().starts_with("UPD"));
  EXPECT_EQ(fs::path(first).extension(), ".tmp");
  EXPECT_EQ(ModeOf(first), 0600u);
  EXPECT_TRUE(WriteAll(a, "block"));
  close(a);
  close(b);
  EXPECT_EQ(ReadFilePrefix(first, 100), "block");
  std::string none;
  EXPECT_EQ(CreateTemporaryFile(home.Path() + "/missing", "UPD", ".tmp", none), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST(FileText, ANewFileIsNeverWrittenOverAnotherOrThroughALink) {
  testing_support::TempHome home;
  std::string program = home.Path() + "/program.run";
  ASSERT_EQ(WriteNewFile(program, "#!/bin/sh\n", 0700), 0);
  EXPECT_EQ(ModeOf(program), 0700u);
  EXPECT_EQ(ReadFilePrefix(program, 100), "#!/bin/sh\n");

  EXPECT_EQ(WriteNewFile(program, "other", 0700), EEXIST);
  EXPECT_EQ(ReadFilePrefix(program, 100), "#!/bin/sh\n");
  std::string target = home.Path() + "/target";
  std::string link = home.Path() + "/link.run";
  fs::create_symlink(target, link);
  EXPECT_EQ(WriteNewFile(link, "x", 0700), EEXIST);
  EXPECT_FALSE(fs::exists(target));
}

}  // namespace
}  // namespace platform
