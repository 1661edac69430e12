/*
 * Tests WOXACommandLineInfo::Parse and FindInformationRequest. Switches begin with '/' or '-' and
 * match their exact name in any case. /import and /schedule take their values from the words that
 * follow, and any unknown word goes to otherWords. Help and version are recognized anywhere, but
 * only as "--help", "-h" or "--version", and they set nothing else. Further tests check that the
 * switch lines of HelpText match the README's switch table, that the parser knows every listed
 * switch, and that the help text gives the built-in deployment values.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "platform/product.h"
#include "server/deployment.h"
#include "support/temp_home.h"

namespace app {
namespace {

TEST(CommandLine, SwitchesInAnyOrderAndCase) {
  // Each case gives the words and the expected value of every switch and argument; a path with a
  // space stays one word.
  struct {
    std::vector<std::string> words;
    bool autoRun, import, schedule, test, startup, reset;
    std::string importPath, scheduleArgument;
  } cases[] = {
      {{"/auto", "/import", "/home/u/Reg File.kelv"}, true, true, false, false, false, false,
       "/home/u/Reg File.kelv", ""},
      {{"/IMPORT", "C:/Reg.KELV", "-Auto"}, true, true, false, false, false, false, "C:/Reg.KELV", ""},
      {{"/schedule", "2011-05-01", "/import", "a.kelv"}, false, true, true, false, false, false,
       "a.kelv", "2011-05-01"},
      {{"/import", "/schedule", "2011-05-01T08:30:00", "a.kelv"}, false, true, true, false, false,
       false, "a.kelv", "2011-05-01T08:30:00"},
      {{"/schedule"}, false, false, true, false, false, false, "", ""},
      {{"-test", "/StartUp", "/reset", "/unknown", "extra"}, false, false, false, true, true, true,
       "", ""},
  };
  // The first word labels each failure, so a failing case can be identified.
  for (const auto& c : cases) {
    WOXACommandLineInfo info = WOXACommandLineInfo::Parse(c.words);
    std::string shown = c.words.front();
    EXPECT_EQ(info.autoRun, c.autoRun) << shown;
    EXPECT_EQ(info.import, c.import) << shown;
    EXPECT_EQ(info.schedule, c.schedule) << shown;
    EXPECT_EQ(info.test, c.test) << shown;
    EXPECT_EQ(info.startup, c.startup) << shown;
    EXPECT_EQ(info.reset, c.reset) << shown;
    EXPECT_EQ(info.importPath, c.importPath) << shown;
    EXPECT_EQ(info.scheduleArgument, c.scheduleArgument) << shown;
  }
}

}  // namespace
}  // namespace app

namespace app {
namespace {

TEST(CommandLine, UpgradeIsASwitchOnlyByItsName) {
  EXPECT_TRUE(WOXACommandLineInfo::Parse({"/upgrade"}).upgrade);
  EXPECT_TRUE(WOXACommandLineInfo::Parse({"-UPGRADE", "/test"}).upgrade);
  // "/upgrades" is not a prefix match, so it lands in otherWords as an unknown word.
  WOXACommandLineInfo path = WOXACommandLineInfo::Parse({"/upgrades"});
  EXPECT_FALSE(path.upgrade);
  EXPECT_EQ(path.otherWords, std::vector<std::string>{"/upgrades"});
}

// The D-Bus service file's start: an interactive start of its own, nothing else.
TEST(CommandLine, TheDesktopsActivationIsASwitchOfItsOwn) {
  WOXACommandLineInfo activated = WOXACommandLineInfo::Parse({"/Activated", "/test"});
  EXPECT_TRUE(activated.activated && activated.test);
  EXPECT_FALSE(activated.autoRun || activated.startup || activated.upgrade || activated.import);
  EXPECT_FALSE(WOXACommandLineInfo::Parse({"/auto"}).activated);
  // A near name such as "/activate" is not the switch.
  EXPECT_EQ(WOXACommandLineInfo::Parse({"/activate"}).otherWords, std::vector<std::string>{"/activate"});
}

}  // namespace
}  // namespace app

namespace app {
namespace {

TEST(CommandLine, HelpAndVersionAreFoundAnywhereAndMeanNothingElseToTheParser) {
  using R = InformationRequest;
  // Only the three exact spellings count; "/help" and "-H" do not.
  struct {
    std::vector<std::string> words;
    InformationRequest request;
  } cases[] = {
      {{"--help"}, R::kHelp},
      {{"-h"}, R::kHelp},
      {{"--version"}, R::kVersion},
      {{"/auto", "/import", "a.kelv", "--help"}, R::kHelp},
      {{"--version", "-h"}, R::kVersion},
      {{}, R::kNone},
      {{"/help"}, R::kNone},  // a path, as every "/word" that names no switch
      {{"help", "version"}, R::kNone},
      {{"-help", "--helpful", "-version", "-H"}, R::kNone},
  };
  for (const auto& c : cases) {
    // The last word labels a failure, or "(none)" for an empty list.
    std::string shown = c.words.empty() ? "(none)" : c.words.back();
    EXPECT_EQ(FindInformationRequest(c.words), c.request) << shown;
  }
  // The words set no switch and are never taken for a path or a date.
  WOXACommandLineInfo info = WOXACommandLineInfo::Parse({"/import", "--help", "a.kelv", "-h",
                                                         "/schedule", "--version", "2031-05-01"});
  EXPECT_EQ(info.importPath, "a.kelv");
  EXPECT_EQ(info.scheduleArgument, "2031-05-01");
  // Words that only ask for information leave every switch off.
  WOXACommandLineInfo bare = WOXACommandLineInfo::Parse({"--help", "-h", "--version"});
  EXPECT_FALSE(bare.autoRun || bare.reset || bare.import || bare.schedule || bare.test ||
               bare.startup || bare.upgrade);
}

// The first word of each help line that names a switch ("/import FILE").
std::set<std::string> HelpSwitches() {
  // Takes the text from index 2 up to the next double space. For "  /import FILE  Import…" this
  // gives "/import FILE"; with no double space, the rest of the line is taken.
  std::set<std::string> switches;
  std::istringstream lines(HelpText());
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("  /")) switches.insert(line.substr(2, line.find("  ", 2) - 2));
  return switches;
}

// The first cell of each row of the README's switch table ("`/import FILE`").
std::set<std::string> ReadmeSwitches() {
  std::set<std::string> switches;
  // VUMO_TEST_DATA comes from the build; a row "| `/import FILE` | …" gives "/import FILE".
  std::istringstream lines(testing_support::ReadFile(VUMO_TEST_DATA "/../../README.md"));
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("| `/")) switches.insert(line.substr(3, line.find('`', 3) - 3));
  return switches;
}

TEST(CommandLine, TheHelpListsTheReadmesSwitchesWhichTheParserKnows) {
  // Set equality, so a switch missing from either list fails the test.
  std::set<std::string> help = HelpSwitches();
  EXPECT_EQ(help, ReadmeSwitches());
  EXPECT_TRUE(help.contains("/import FILE")) << HelpText();
  for (const std::string& entry : help) {
    // The name before the first space, parsed alone, must leave otherWords empty, which proves the
    // parser knows it.
    std::string name = entry.substr(0, entry.find(' '));
    EXPECT_TRUE(WOXACommandLineInfo::Parse({name}).otherWords.empty()) << name;
  }
}

TEST(CommandLine, TheHelpGivesTheBuiltInDeploymentValuesAndTheVersionItsNumber) {
  testing_support::TempHome home;  // no machine hive: the built-in values
  server::Deployment builtIn = server::LoadDeployment();
  // Each built-in value must appear at the end of a line as "default VALUE".
  for (const std::string& value : {builtIn.serviceHost, builtIn.testHost, builtIn.serviceDomain,
                                   builtIn.webDomain, builtIn.webHost})
    EXPECT_NE(HelpText().find("default " + value + "\n"), std::string::npos) << value;
  // The version line joins the display version and the build revision.
  EXPECT_EQ(VersionText(), std::string("vumoClient ") + platform::kDisplayVersion + " (build " +
                               platform::kBuildRevision + ")\n");
}

}  // namespace
}  // namespace app
