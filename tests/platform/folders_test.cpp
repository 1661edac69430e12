/*
 * Checks where the program keeps its files and a few system helpers: the per-user data folder and
 * its XDG_DATA_HOME override, the running program's folder, new UUID text, folder listing, and the
 * user name.
 */
#include "platform/folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>

#include "platform/uuid_text.h"
#include "support/temp_home.h"

namespace platform {
namespace {

using testing_support::TempHome;

TEST(AppDataDirectory, CreatesTheProductFolderUnderTheDataHome) {
  TempHome home;
  // The call creates the folder as well as naming it.
  std::string folder = AppDataDirectory();
  EXPECT_EQ(folder, home.AppData());
  EXPECT_TRUE(std::filesystem::is_directory(folder));

  setenv("XDG_DATA_HOME", (home.Path() + "/data").c_str(), 1);
  // An absolute XDG_DATA_HOME replaces the default base, and the product's two-level folder is
  // appended to it.
  EXPECT_EQ(AppDataDirectory(), home.Path() + "/data/Quorvane Technologies/VUMO Client");
  setenv("XDG_DATA_HOME", "relative/data", 1);  // ignored: not an absolute path
  EXPECT_EQ(AppDataDirectory(), home.AppData());
}

TEST(AppDataDirectory, IsEmptyWhenTheFolderCannotBeMade) {
  TempHome home;
  testing_support::WriteFile(home.Path() + "/file", "x");
  // The base lies below a regular file, so the folder can't be created and the answer is empty.
  setenv("XDG_DATA_HOME", (home.Path() + "/file/below").c_str(), 1);
  EXPECT_EQ(AppDataDirectory(), "");
}

TEST(ProgramDirectory, IsTheFolderOfTheRunningExecutable) {
  EXPECT_EQ(ProgramDirectory(),
            std::filesystem::canonical("/proc/self/exe").parent_path().string());
}

TEST(NewUuidText, IsLowerCaseStandardFormAndUnique) {
  std::string a = NewUuidText(), b = NewUuidText();
  std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
  EXPECT_TRUE(std::regex_match(a, form)) << a;
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

TEST(Folders, ListFolderNamesTheEntriesAndUserNameComesFromTheSystem) {
  testing_support::TempHome home;
  testing_support::WriteFile(home.Path() + "/list/a.kelv", "x");
  testing_support::WriteFile(home.Path() + "/list/B.KELV", "y");
  auto names = ListFolder(home.Path() + "/list");
  ASSERT_TRUE(names.has_value());
  // Listing order isn't fixed, so the names are sorted; upper-case B sorts before lower-case a in
  // byte order, and names come back without their folder.
  std::sort(names->begin(), names->end());
  EXPECT_EQ(*names, (std::vector<std::string>{"B.KELV", "a.kelv"}));
  EXPECT_FALSE(ListFolder(home.Path() + "/missing").has_value());
  EXPECT_FALSE(UserName().empty());
}

}  // namespace
}  // namespace platform
