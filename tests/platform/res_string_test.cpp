#include "platform/res_string.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(ResString, GivesTableTextsAndFillsFormats) {
  EXPECT_EQ(ResString<Text::kAppTitle>(), "VUMO Client");
  EXPECT_EQ(ResString<Text::kNoInternet>(), "No Internet connection detected.");
  EXPECT_EQ(ResString<Text::kUnknownError>(0x2EFDu), "Unknown error 00002efd");
  EXPECT_EQ(ResString<Text::kErrorWithCode>(std::string("The URL is invalid"), 12005),
            "The URL is invalid (error 12005)");
  EXPECT_EQ(ResString<Text::kUnreadCount>(3), "You have 3 unread messages available.");
  EXPECT_EQ(ResString<Text::kUpdateProgress>(1.25, 512.0), "Downloading update (1.2KB of 512.0KB).");
  EXPECT_EQ(ResString<Text::kUpdaterStartFailed>(std::string("Permission denied")),
            "Unable to start updater:\nPermission denied");
}

TEST(ResString, NamesKeepTheClassicIds) {
  EXPECT_EQ(static_cast<unsigned>(Text::kAppTitle), 57344u);
  EXPECT_STREQ(EnglishTableText(126), "No Internet connection detected.");
  EXPECT_STREQ(EnglishTableText(156), "You have %d unread messages available.");
  EXPECT_STREQ(EnglishTableText(999999), "");
}

// The compile-time check that refuses a call whose arguments do not fit the table text.
TEST(ResString, ConversionCheckMatchesArgumentsToTheFormat) {
  using res_detail::TakesArguments;
  static_assert(TakesArguments<int, int>("Message %d of %d"));
  static_assert(TakesArguments<unsigned>("Unknown error %08x"));
  static_assert(TakesArguments<double, double>("(%0.1fKB of %0.1fKB)"));
  static_assert(TakesArguments<std::string, const char*>("%s and %s"));
  static_assert(TakesArguments<>("100%% done"));
  static_assert(TakesArguments<>("no conversion"));
  static_assert(!TakesArguments<int>("no conversion"));         // an argument too many
  static_assert(!TakesArguments<>("Message %d of %d"));          // arguments missing
  static_assert(!TakesArguments<int>("Message %d of %d"));
  static_assert(!TakesArguments<std::string>("Message %d"));     // a text for a number
  static_assert(!TakesArguments<int>("%s"));                     // a number for a text
  static_assert(!TakesArguments<unsigned>("%d"));                // signedness differs
  static_assert(!TakesArguments<double>("%d"));
  static_assert(!TakesArguments<long>("%d"));                    // "%d" reads an int, not a long
  static_assert(!TakesArguments<bool>("%d"));
  static_assert(!TakesArguments<int>("%ld"));                    // lengths are not in the table
  static_assert(!res_detail::KnownConversions("%ld"));
  static_assert(res_detail::KnownConversions("%s (error %d) 100%%"));
  SUCCEED();
}

}  // namespace
}  // namespace platform
