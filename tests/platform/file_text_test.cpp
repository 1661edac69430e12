/*
 * Checks the two ways of writing files. WriteFileAtomically replaces a file whole and returns
 * false with errno set on failure. WriteNewFile creates only a file that does not yet exist,
 * returning 0 or an errno value.
 */
#include "platform/file_text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

#include "support/temp_home.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// A reader sees the old file or the new one; a write that fails leaves the old file and nothing
// else behind, and says why.
TEST(FileText, AnAtomicWriteReplacesTheFileWholeOrNotAtAll) {
  testing_support::TempHome home;
  std::string folder = home.Path() + "/work";
  fs::create_directories(folder);
  std::string path = folder + "/settings.ini";
  ASSERT_TRUE(WriteFileAtomically(path, "first", 0600));
  ASSERT_TRUE(WriteFileAtomically(path, "second", 0600));
  EXPECT_EQ(ReadFilePrefix(path, 100), "second");
  EXPECT_EQ(testing_support::FileMode(path), 0600u);

  std::string occupied = folder + "/occupied";
  fs::create_directories(occupied + "/inside");
  // errno is cleared first so that a value left by an earlier call can't satisfy the check.
  errno = 0;
  // The target is a folder holding another folder, so the replace fails with EISDIR.
  EXPECT_FALSE(WriteFileAtomically(occupied, "text"));
  EXPECT_EQ(errno, EISDIR);
  errno = 0;
  EXPECT_FALSE(WriteFileAtomically(folder + "/missing/file", "text"));
  EXPECT_EQ(errno, ENOENT);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  // Only the two expected entries remain, so no temporary file is left after the failed writes.
  EXPECT_EQ(left, (std::vector<std::string>{"occupied", "settings.ini"}));
}

TEST(FileText, ANewFileIsNeverWrittenOverAnotherOrThroughALink) {
  testing_support::TempHome home;
  std::string program = home.Path() + "/program.run";
  ASSERT_EQ(WriteNewFile(program, "#!/bin/sh\n", 0700), 0);
  EXPECT_EQ(testing_support::FileMode(program), 0700u);
  EXPECT_EQ(ReadFilePrefix(program, 100), "#!/bin/sh\n");

  EXPECT_EQ(WriteNewFile(program, "other", 0700), EEXIST);
  EXPECT_EQ(ReadFilePrefix(program, 100), "#!/bin/sh\n");
  std::string target = home.Path() + "/target";
  std::string link = home.Path() + "/link.run";
  fs::create_symlink(target, link);
  // Even a link to a path that doesn't exist counts as taken, and nothing is created at its
  // target.
  EXPECT_EQ(WriteNewFile(link, "x", 0700), EEXIST);
  EXPECT_FALSE(fs::exists(target));
}

}  // namespace
}  // namespace platform
