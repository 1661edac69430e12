/*
 * Checks the systemd unit text the scheduler writes: how task names are escaped into unit names,
 * how a frequency code and the current time become a trigger with a start, an end and an
 * OnCalendar expression, and how the service and timer units carry that trigger. Tests that depend
 * on time run under a fixed zone, so local dates parse and format the same on every machine.
 */
#include "schedule/systemd_units.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/date_time.h"
#include "support/temp_home.h"

namespace schedule {
namespace {

// Each test runs with the process time zone set to a POSIX rule that has daylight saving, so Local
// and FormatLocalTime agree on every host.
class ZoneTest : public ::testing::Test {
 protected:
  testing_support::ScopedTimeZone zone_{"EST5EDT,M3.2.0,M11.1.0"};
};

// Turns a local date or date-time text into epoch seconds; weekly starts come out as now plus
// 604800, so the unit is seconds.
int64_t Local(const char* text) { return *platform::ParseLocalDateTime(text); }

// Spaces become \x20 and dashes \x2d, while slashes become dashes. Dots and underscores are kept
// except for a leading dot, and non-ASCII text is escaped byte by byte from its UTF-8 form.
TEST(SystemdEscape, EscapesAsSystemdEscapeDoes) {
  struct {
    const char* text;
    const char* escaped;
  } cases[] = {
      {"Quorvane Technologies/VUMO Client/New Message Check - alice",
       "Quorvane\\x20Technologies-VUMO\\x20Client-New\\x20Message\\x20Check\\x20\\x2d\\x20alice"},
      {"a.b:c_d", "a.b:c_d"},
      {".hidden", "\\x2ehidden"},
      {"é", "\\xc3\\xa9"},
  };
  for (const auto& c : cases) EXPECT_EQ(SystemdEscape(c.text), c.escaped) << c.text;
  // UnitName joins its two parts with a dash and treats backslashes as separators; question marks
  // are escaped as \x3f.
  EXPECT_EQ(UnitName("Quorvane Technologies\\VUMO Client", "New Message Check - ???"),
            "Quorvane\\x20Technologies-VUMO\\x20Client-New\\x20Message\\x20Check\\x20\\x2d\\x20"
            "\\x3f\\x3f\\x3f");
}

TEST_F(ZoneTest, TriggersFollowTheFrequency) {
  int64_t now = Local("2011-04-13T10:20:30");  // a Wednesday
  auto start = Local("2011-05-01");
  // Code 0 is daily. With a start given, the trigger begins at that date's midnight and ends one
  // year later, firing at midnight each day.
  auto daily = MakeTrigger(0, now, start);
  ASSERT_TRUE(daily);
  EXPECT_EQ(platform::FormatLocalTime(daily->start, "%Y-%m-%dT%H:%M:%S"), "2011-05-01T00:00:00");
  EXPECT_EQ(platform::FormatLocalTime(daily->end, "%Y-%m-%dT%H:%M:%S"), "2012-05-01T00:00:00");
  EXPECT_EQ(daily->calendar, "*-*-* 00:00:00");

  // Without a start, the first run is one period after now: weekly (code 1) gives now + 604800 and
  // daily gives now + 86400. The calendar keeps now's weekday and time of day.
  auto weekly = MakeTrigger(1, now, std::nullopt);
  EXPECT_EQ(weekly->start, now + 604800);
  EXPECT_EQ(weekly->calendar, "Wed *-*-* 10:20:30");
  EXPECT_EQ(MakeTrigger(0, now, std::nullopt)->start, now + 86400);

  // Monthly (code 2) keeps the day of the month: the 13th of April gives the 13th of May, and a
  // time on the 5th of December rolls the year over to the 5th of January.
  auto monthly = MakeTrigger(2, now, std::nullopt);
  EXPECT_EQ(platform::FormatLocalTime(monthly->start, "%Y-%m-%dT%H:%M:%S"), "2011-05-13T10:20:30");
  EXPECT_EQ(monthly->calendar, "*-*-13 10:20:30");
  int64_t december = Local("2011-12-05T09:00:00");
  EXPECT_EQ(platform::FormatLocalTime(MakeTrigger(2, december, std::nullopt)->start, "%Y-%m-%d"),
            "2012-01-05");
  EXPECT_EQ(MakeTrigger(2, december, std::nullopt)->calendar, "*-*-05 09:00:00");
  // Days 29, 30 and 31 are missing from some months, so those days use systemd's "~01" form, the
  // last day of every month, instead of a fixed day.
  for (const char* late : {"2011-04-29T08:00:00", "2011-04-30T08:00:00", "2011-03-31T08:00:00"})
    EXPECT_EQ(MakeTrigger(2, Local(late), std::nullopt)->calendar, "*-*~01 08:00:00") << late;

  // Any other frequency code gives no trigger at all.
  EXPECT_FALSE(MakeTrigger(3, now, start));
}

TEST_F(ZoneTest, UnitsRunTheClientBetweenTheBoundaries) {
  auto trigger = MakeTrigger(0, Local("2011-04-13T10:20:30"), Local("2011-05-01"));
  std::string service = ServiceUnit("Quorvane Technologies\\VUMO Client\\New Message Check - al",
                                    "/opt/vumo 1/vumoClient", trigger);
  // The service records both boundaries as comments in local time.
  EXPECT_NE(service.find("# StartBoundary: 2011-05-01T00:00:00\n# EndBoundary: 2012-05-01T00:00:00\n"),
            std::string::npos);
  EXPECT_NE(service.find("Description=Checks online for new messages for the products you have "
                         "registered.\n"),
            std::string::npos);
  EXPECT_NE(service.find("ExecStart=\"/opt/vumo 1/vumoClient\" /auto\n"), std::string::npos);
  // The run is guarded by a shell test: it starts only while the current epoch time is at or after
  // the start and before the end.
  EXPECT_NE(service.find("-ge " + std::to_string(trigger->start) + " ] && [ \"$now\" -lt " +
                         std::to_string(trigger->end) + " ]"),
            std::string::npos);
  EXPECT_NE(service.find("# Author: Quorvane Technologies Inc.\n"), std::string::npos);

  // Specifiers, variables, quotes and backslashes in the path stay literal.
  EXPECT_NE(ServiceUnit("t", "/o$HOME/50%/\"q\"\\x/c", std::nullopt)
                .find("ExecStart=\"/o$$HOME/50%%/\\\"q\\\"\\\\x/c\" /auto\n"),
            std::string::npos);

  // A service without a trigger has neither the guard nor the boundary comments, so it runs
  // whenever it is started.
  std::string manual = ServiceUnit("t", "/c", std::nullopt);
  EXPECT_EQ(manual.find("ExecCondition"), std::string::npos);
  EXPECT_EQ(manual.find("Boundary"), std::string::npos);

  // The timer fires on the trigger's calendar with a random delay of up to 15 minutes. It catches
  // up on missed runs and starts the service of the same base name.
  std::string timer = TimerUnit("u", *trigger);
  for (const char* line : {"OnCalendar=*-*-* 00:00:00\n", "RandomizedDelaySec=15min\n",
                           "Persistent=true\n", "Unit=u.service\n", "WantedBy=timers.target\n"})
    EXPECT_NE(timer.find(line), std::string::npos) << line;
}

}  // namespace
}  // namespace schedule
