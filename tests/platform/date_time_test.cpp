/*
 * Checks that ParseLocalDateTime reads whole date or date-time texts as local time, and that
 * LocalDateText and FormatLocalTime print times back, each in a zone set through a ScopedTimeZone.
 */
#include "platform/date_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "support/temp_home.h"

namespace platform {
namespace {

// Runs the test body in a fixed time zone given as a POSIX rule, so no zone database is needed.
class ZoneTest : public ::testing::Test {
 protected:
  void UseZone(const char* rule) { zone_.Set(rule); }

 private:
  testing_support::ScopedTimeZone zone_;
};

TEST_F(ZoneTest, ReadsDatesAndTimesAsLocalTime) {
  UseZone("EST5EDT,M3.2.0,M11.1.0");
  // EST is UTC−5, so UTC midnight 1299456000 plus 5 × 3600 gives 1299474000.
  EXPECT_EQ(ParseLocalDateTime("2011-03-07"), 1299474000);           // midnight EST
  EXPECT_EQ(ParseLocalDateTime("2011-07-01T12:00:00"), 1309536000);  // noon EDT
  // Above 2147483647, so the result can't be held in 32 bits.
  EXPECT_EQ(ParseLocalDateTime("2040-01-01"), 2209006800);           // past 2038
  UseZone("UTC0");
  EXPECT_EQ(ParseLocalDateTime("2011-03-07"), 1299456000);
  EXPECT_EQ(ParseLocalDateTime("1970-01-01T00:00:00"), 0);
}

TEST_F(ZoneTest, RejectsTextsThatAreNotWholeDates) {
  UseZone("UTC0");
  for (const char* text :
       {"", "2011-3-07", "2011-03-07T08:30", " 2011-03-07", "2011-03-07 ", "2011-03-07T",
        "2011/03/07", "2011-03-07x08:30:00", "2011-13-01", "2011-02-30", "2011-03-07T24:00:00",
        "2011-03-07T10:60:00", "20110307"})
    EXPECT_EQ(ParseLocalDateTime(text), std::nullopt) << '"' << text << '"';
}

TEST_F(ZoneTest, LocalDateTextRoundTripsAndMarksUnconvertibleTimes) {
  UseZone("EST5EDT,M3.2.0,M11.1.0");
  EXPECT_EQ(LocalDateText(1299474000), "2011-03-07");
  EXPECT_EQ(LocalDateText(1299474000 - 1), "2011-03-06");
  EXPECT_EQ(LocalDateText(*ParseLocalDateTime("2045-12-31")), "2045-12-31");
  // Times that can't be shown as a local date print as all-zero fields.
  EXPECT_EQ(LocalDateText(-1), "0000-00-00");
  EXPECT_EQ(LocalDateText(INT64_MAX), "0000-00-00");
  EXPECT_EQ(FormatLocalTime(1309536000, "%Y-%m-%dT%H:%M:%S"), "2011-07-01T12:00:00");
}

}  // namespace
}  // namespace platform
