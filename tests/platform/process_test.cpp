/*
 * Tests starting programs. StartProgramIn runs an argument list in a folder with added variables
 * and returns 0 or the errno that stopped it, while StartProgram reports only success.
 * RunProgramAndWait collects a program's output, and ShellOpen hands an address to the xdg-open
 * found on PATH. Programs started without waiting write files, and the tests poll for those files
 * instead of assuming the programs are done.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "support/temp_home.h"

namespace {

// Polls up to 200 times at 25 ms, about five seconds, until the file holds a complete line.
// Returns empty if it never does.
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
  // HOME replaces the inherited value and the folder becomes the working directory. The entry
  // without '=' must not stop the start.
  int result = platform::StartProgramIn(
      {"/bin/sh", "-c", "printf '%s|%s|%s\\n' \"$(pwd)\" \"$VUMO_A\" \"$HOME\" > " + out},
      home.Path(), {"VUMO_A=one two", "HOME=/elsewhere", "NOT_A_VARIABLE"});
  ASSERT_EQ(result, 0);
  EXPECT_EQ(ReadWhenThere(out), home.Path() + "|one two|/elsewhere\n");
}

// A started program inherits none of this process's descriptors: 0-2 are /dev/null, so a caller
// reading this process's output through a pipe is not kept waiting by it.
TEST(StartProgramIn, InheritsNoDescriptors) {
  testing_support::TempHome home;
  int open[2];
  ASSERT_EQ(pipe(open), 0);  // without close-on-exec, as a library might leave one
  std::string out = home.Path() + "/out.txt";
  // The script prints the targets of descriptors 0-2 and checks whether the pipe's write end is
  // open in the child. It then writes "end" so the reader knows the script finished.
  std::string script = "s=$(for fd in 0 1 2; do readlink /proc/$$/fd/$fd; done); echo \"$s\" > " + out +
                       "; test -e /proc/$$/fd/" + std::to_string(open[1]) + " && echo leaked >> " + out +
                       "; echo end >> " + out;
  ASSERT_EQ(platform::StartProgramIn({"/bin/sh", "-c", script}, "", {}), 0);
  std::string text;
  // Polls until the "end" marker appears, for the same five seconds as ReadWhenThere.
  for (int i = 0; i < 200 && text.find("end") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    text = testing_support::ReadFile(out);
  }
  EXPECT_EQ(text, "/dev/null\n/dev/null\n/dev/null\nend\n");
  // A program waited for gets none either.
  auto waited = platform::RunProgramAndWait(
      {"/bin/sh", "-c", "test -e /proc/$$/fd/" + std::to_string(open[1]) + " && echo leaked"});
  EXPECT_EQ(waited.out, "");
  close(open[0]);
  close(open[1]);
}

TEST(StartProgramIn, ReportsWhyAProgramCannotStart) {
  testing_support::TempHome home;
  std::string plain = home.Path() + "/plain.txt";
  std::ofstream(plain) << "not a program\n";
  // A plain file without execute permission must fail with EACCES, not run as a script.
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
  // StartProgram reduces the error code to a bool.
  EXPECT_TRUE(platform::StartProgram({"/bin/true"}));
  EXPECT_FALSE(platform::StartProgram({plain}));
}

// The desktop's opener is found on PATH, as a user's own would be.
TEST(ShellOpen, HandsTheAddressToXdgOpenAndRefusesWhatCouldPassForAnOption) {
  testing_support::TempHome home;
  std::string bin = home.Path() + "/bin", out = home.Path() + "/opened.txt";
  mkdir(bin.c_str(), 0700);
  // A fake opener that appends its arguments as one line, so the file shows exactly what was
  // handed over.
  std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> " << out << "\n";
  chmod((bin + "/xdg-open").c_str(), 0700);
  std::string path = std::getenv("PATH");
  setenv("PATH", bin.c_str(), 1);
  EXPECT_TRUE(platform::ShellOpen("http://h/r?a=1&b=x y"));
  // An address starting with '-' is refused, as is an empty one. Only the first call may reach the
  // file, which the expected single line checks.
  EXPECT_FALSE(platform::ShellOpen("--help"));
  EXPECT_FALSE(platform::ShellOpen(""));
  EXPECT_EQ(ReadWhenThere(out), "http://h/r?a=1&b=x y\n");
  setenv("PATH", home.Path().c_str(), 1);  // no opener at all
  EXPECT_FALSE(platform::ShellOpen("http://h/"));
  // Restores PATH for later tests.
  setenv("PATH", path.c_str(), 1);
}

}  // namespace
