#include <gtest/gtest.h>

#include "platform/registry.h"
#include "support/run_program.h"
#include "support/temp_home.h"

namespace {

using testing_support::RunProgram;

TEST(VumoctlEval, PrintsTheValueOrTheFilterError) {
  testing_support::TempHome home;
  setenv("LC_ALL", "C", 1);
  platform::SetRegistryValue(platform::RegistryRoot::LocalMachine,
                             "SOFTWARE\\Quorvane Technologies\\VUMO Client", "InstallPath",
                             platform::RegistryValue::String("/opt/vumo"));
  struct {
    std::vector<std::string> args;
    int code;
    std::string out, err;
  } cases[] = {
      {{"eval", "(and 1 (eq \"Abc\" \"aBC\"))"}, 0, "1\n", ""},
      {{"eval", ""}, 0, "\n", ""},
      {{"eval", "--", "--field"}, 0, "--field\n", ""},
      {{"eval", "--field", "SERN=AB 12", "--field=MODL=Z=1", "(concat (field SERN) / (field MODL))"},
       0, "AB 12/Z=1\n", ""},
      {{"eval", "(field SERN)"}, 0, "\n", ""},
      {{"eval", "(reg-val-data \"HKLM\\\\SOFTWARE\\\\Quorvane Technologies\\\\VUMO Client\" "
                "InstallPath)"},
       0, "/opt/vumo\n", ""},
      {{"eval", "(reg-key-exists \"HKEY_LOCAL_MACHINE\\\\SOFTWARE\")"}, 2, "",
       "Unrecognized root key HKEY\n"},
      {{"eval", "(and 1"}, 2, "", "Malformed s-expression.  Missing closing parenthesis?\n"},
      {{"eval", "(header LANG)"}, 0, "ENU\n", ""},
      {{"eval", "(header vers)"}, 0, "0120\n", ""},
      {{"eval", "(header)"}, 2, "", "Exactly one parameter required for header\n"},
  };
  for (const auto& c : cases) {
    auto result = RunProgram(VUMOCTL_PATH, c.args);
    std::string shown = c.args.back();
    EXPECT_EQ(result.exitCode, c.code) << shown;
    EXPECT_EQ(result.out, c.out) << shown;
    EXPECT_EQ(result.err, c.err) << shown;
  }
}

TEST(VumoctlEval, WrongUsagePrintsTheUsage) {
  for (std::vector<std::string> args :
       {std::vector<std::string>{"eval"}, {"eval", "a", "b"}, {"eval", "--field", "noequals", "x"},
        {"eval", "--bogus", "x"}, {"eval", "--field"}, {}, {"unknown"}}) {
    auto result = RunProgram(VUMOCTL_PATH, args);
    EXPECT_EQ(result.exitCode, 64);
    EXPECT_NE(result.err.find("usage: vumoctl"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
  }
}

}  // namespace
