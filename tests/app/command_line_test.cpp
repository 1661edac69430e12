#include "app/command_line.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(CommandLine, SwitchesInAnyOrderAndCase) {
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
  WOXACommandLineInfo path = WOXACommandLineInfo::Parse({"/upgrades"});
  EXPECT_FALSE(path.upgrade);
  EXPECT_EQ(path.otherWords, std::vector<std::string>{"/upgrades"});
}

}  // namespace
}  // namespace app
