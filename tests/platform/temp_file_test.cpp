/*
 * Tests TempFile, which makes a uniquely named file in a folder from a prefix and a suffix, or
 * beside a target through Beside with an asked mode. When the object goes it removes the file,
 * unless Keep left it in place or CommitTo renamed it over a target. Moving a TempFile hands that
 * duty over, so the moved-from object removes nothing. Failures come back as errno values from
 * Error or CommitTo, and Fd is -1 when creation failed.
 */
#include "platform/temp_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>

#include "platform/file_text.h"
#include "support/temp_home.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The names in `folder`.
std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

TEST(TempFile, IsNewPrivateUniqueAndClosedOnExec) {
  testing_support::TempHome home;
  TempFile first(home.Path(), "UPD", ".tmp");
  TempFile second(home.Path(), "UPD", ".tmp");
  ASSERT_TRUE(first.Valid());
  ASSERT_TRUE(second.Valid());
  EXPECT_NE(first.Path(), second.Path());
  std::string name = fs::path(first.Path()).filename().string();
  // The name is the prefix, six generated characters and the suffix: 3 + 6 + 4 = 13 characters.
  EXPECT_EQ(name.size(), 3u + 6u + 4u);
  EXPECT_TRUE(name.starts_with("UPD"));
  EXPECT_TRUE(name.ends_with(".tmp"));
  EXPECT_EQ(testing_support::FileMode(first.Path()), 0600u);
  // The descriptor must carry FD_CLOEXEC, so a program started through exec does not inherit the
  // open temporary.
  EXPECT_EQ(fcntl(first.Fd(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  EXPECT_EQ(first.Error(), 0);
}

TEST(TempFile, IsRemovedUnlessCommittedOrKept) {
  struct Case {
    const char* name;
    std::function<void(TempFile&, const std::string& target)> end;
    bool temporaryLeft;
    std::string target;  // the target's content afterwards
  } cases[] = {
      {"dropped", [](TempFile&, const std::string&) {}, false, "old"},
      {"kept", [](TempFile& file, const std::string&) { EXPECT_EQ(file.Keep(), 0); }, true, "old"},
      {"committed", [](TempFile& file, const std::string& target) { EXPECT_EQ(file.CommitTo(target), 0); },
       false, "new"},
      {"moved away and dropped", [](TempFile& file, const std::string&) { TempFile taken(std::move(file)); },
       false, "old"},
      {"moved away and committed",
       [](TempFile& file, const std::string& target) {
         TempFile taken(std::move(file));
         EXPECT_EQ(taken.CommitTo(target), 0);
       },
       false, "new"},
  };
  // Each case starts in a fresh home with the target holding "old" and writes "new" into the
  // temporary, so the target's content afterwards shows whether a commit happened.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempHome home;
    std::string folder = home.Path() + "/work";
    std::string target = folder + "/data.txt";
    testing_support::WriteFile(target, "old");
    std::string path;
    {
      TempFile file = TempFile::Beside(target, 0644);
      ASSERT_TRUE(file.Valid());
      path = file.Path();
      ASSERT_TRUE(WriteAll(file.Fd(), "new"));
      // The ending runs inside this scope so the TempFile's destructor has already removed an
      // uncommitted, unkept file when the checks below run.
      c.end(file, target);
    }
    EXPECT_EQ(testing_support::ReadFile(target), c.target);
    EXPECT_EQ(fs::exists(path), c.temporaryLeft);
    if (c.temporaryLeft) {
      EXPECT_EQ(testing_support::ReadFile(path), "new");
    }
    // Only the target remains unless the temporary was kept, which makes two entries; a commit
    // renames the temporary, so it leaves one.
    EXPECT_EQ(Names(folder).size(), c.temporaryLeft ? 2u : 1u);
  }
}

TEST(TempFile, SitsBesideItsTargetWithTheAskedMode) {
  testing_support::TempHome home;
  // With umask 022 the asked 0664 loses its group write bit and becomes 0644; the old mask is
  // restored right after creation so later tests are not affected.
  mode_t old = umask(022);
  std::string target = home.Path() + "/HKCU.reg";
  TempFile file = TempFile::Beside(target, 0664);
  umask(old);
  ASSERT_TRUE(file.Valid());
  EXPECT_TRUE(file.Path().starts_with(target + ".tmp.")) << file.Path();
  EXPECT_EQ(testing_support::FileMode(file.Path()), 0644u);  // less the umask, as any new file
  EXPECT_EQ(file.CommitTo(target), 0);
  // The target ends with the temporary's mode because the renamed file is the same file.
  EXPECT_EQ(testing_support::FileMode(target), 0644u);
}

TEST(TempFile, AFailureSaysWhyAndLeavesNothingBehind) {
  testing_support::TempHome home;
  testing_support::WriteFile(home.Path() + "/file", "x");
  struct Case {
    std::string folder;
    int error;
  } cases[] = {
      {home.Path() + "/missing", ENOENT},
      {home.Path() + "/file", ENOTDIR},
  };
  // A missing folder fails with ENOENT and a regular file used as a folder fails with ENOTDIR; in
  // both cases no descriptor is held.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    TempFile file(c.folder, "UPD", ".tmp");
    EXPECT_FALSE(file.Valid());
    EXPECT_EQ(file.Error(), c.error);
    EXPECT_EQ(file.Fd(), -1);
  }

  // A commit that cannot rename leaves the file to its owner, who removes it when it goes.
  std::string folder = home.Path() + "/work";
  fs::create_directories(folder + "/target/inside");
  std::string path;
  {
    TempFile file(folder, "UPD", ".tmp");
    path = file.Path();
    // A rename over a non-empty directory fails with EISDIR, and the temporary stays where it was.
    EXPECT_EQ(file.CommitTo(folder + "/target"), EISDIR);
    EXPECT_TRUE(fs::exists(path));
  }
  EXPECT_FALSE(fs::exists(path));
  // Only the directory made above remains, so a failed commit still ends with the temporary
  // removed.
  EXPECT_EQ(Names(folder), std::set<std::string>{"target"});
}

}  // namespace
}  // namespace platform
