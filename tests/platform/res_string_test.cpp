#include "platform/res_string.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(ResString, GivesTableTextsAndFillsFormats) {
  EXPECT_EQ(ResString(57344), "VUMO Client");
  EXPECT_EQ(ResString(126), "No Internet connection detected.");
  EXPECT_EQ(ResString(124, 0x2EFDu), "Unknown error 00002efd");
  EXPECT_EQ(ResString(125, std::string("The URL is invalid"), 12005),
            "The URL is invalid (error 12005)");
  EXPECT_EQ(ResString(156, 3), "You have 3 unread messages available.");
  EXPECT_EQ(ResString(173, 1.25, 512.0), "Downloading update (1.2KB of 512.0KB).");
}

TEST(ResString, IgnoresArgumentsWithoutFormatAndUnknownIds) {
  EXPECT_EQ(ResString(126, 5, std::string("x")), "No Internet connection detected.");
  EXPECT_EQ(ResString(999999, 5), "");
  // A format text asked for without arguments comes back as it stands.
  EXPECT_EQ(ResString(156), "You have %d unread messages available.");
}

TEST(ResString, KeepsMultiLineAndDoubleSpacedTexts) {
  EXPECT_EQ(ResString(175, std::string("Permission denied")),
            "Unable to start updater:\nPermission denied");
  EXPECT_EQ(ResString(178), "The update file is not signed correctly.  Please try again later.");
}

}  // namespace
}  // namespace platform
