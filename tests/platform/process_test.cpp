#include "platform/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>

#include "support/temp_home.h"

namespace {

std::string ReadWhenThere(const std::string& path) {
  for (int i = 0; i < 200; ++i) {
    std::string text = testing_support::ReadFile(path);
    if (text.find('\n') != std::string::npos) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return {};
}

TEST(StartProgramIn, RunsInTheFolderWithTheAddedVariables) {
  testing_support::TempHome home;
  std::string out = home.Path() + "/out.txt";
  int result = platform::StartProgramIn(
      {"/bin/sh", "-c", "printf '%s|%s|%s\\n' \"$(pwd)\" \"$VUMO_A\" \"$HOME\" > " + out},
      home.Path(), {"VUMO_A=one two", "HOME=/elsewhere", "NOT_A_VARIABLE"});
  ASSERT_EQ(result, 0);
  EXPECT_EQ(ReadWhenThere(out), home.Path() + "|one two|/elsewhere\n");
}

TEST(StartProgramIn, ReportsWhyAProgramCannotStart) {
  testing_support::TempHome home;
  std::string plain = home.Path() + "/plain.txt";
  std::ofstream(plain) << "not a program\n";
  chmod(plain.c_str(), 0600);
  struct Case {
    std::vector<std::string> argv;
    std::string folder;
    int error;
  } cases[] = {
      {{home.Path() + "/missing"}, "", ENOENT},
      {{plain}, "", EACCES},
      {{"/bin/true"}, home.Path() + "/no-such-folder", ENOENT},
      {{}, "", EINVAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv.empty() ? "(none)" : c.argv[0]);
    EXPECT_EQ(platform::StartProgramIn(c.argv, c.folder, {}), c.error);
  }
  EXPECT_TRUE(platform::StartProgram({"/bin/true"}));
  EXPECT_FALSE(platform::StartProgram({plain}));
}

}  // namespace
