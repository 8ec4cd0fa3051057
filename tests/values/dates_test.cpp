/*
 * Checks the conversions between calendar dates, times of day and their integer serials, and the
 * clock reader. Date serials count days with 28 December 1800 as day 0, so 1 January 1801 is 4.
 * Time values count hundredths of a second from midnight plus one. Invalid parts or serials give
 * -1.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "platform/clock.h"
#include "values/dates.h"

namespace tvor {
namespace {

using namespace std::chrono;

TEST(Dates, FixedPointsAndLimits) {
  struct Case { int month, day, year; int32_t want; };
  // Years 1801 to 2099 are accepted. 1900 is not a leap year, while 1804 and 2000 are. A two-digit
  // year such as 90 reads like 1990.
  const Case cases[] = {
      {1, 1, 1801, 4},      {1, 1, 1900, 36163},  {2, 28, 1900, 36221}, {3, 1, 1900, 36222},
      {2, 29, 1900, -1},    {1, 1, 2000, 72687},  {2, 29, 2000, 72746}, {12, 31, 2099, 109211},
      {7, 5, 90, date_from_parts(7, 5, 1990)},    {1, 1, 1800, -1},     {1, 1, 2100, -1},
      {12, 31, 1800, -1},   {0, 1, 1990, -1},     {13, 1, 1990, -1},    {4, 31, 1990, -1},
      {1, 0, 1990, -1},     {1, 1, 100, -1},      {1, 1, -5, -1},       {2, 29, 1804, 1158},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(date_from_parts(c.month, c.day, c.year), c.want)
        << c.month << "/" << c.day << "/" << c.year;
  }
  // The outputs start at 9, so a sum of 0 shows that a rejected serial zeroes all three.
  int m = 9, d = 9, y = 9;
  for (int32_t bad : {0, 3, 109212, -1}) {
    EXPECT_EQ(date_to_parts(bad, m, d, y), -1) << bad;
    EXPECT_EQ(m + d + y, 0) << bad;
    EXPECT_EQ(is_valid_date(bad), -1) << bad;
  }
}

// Every valid serial round-trips and agrees with the standard library's civil
// calendar, counted from 28 December 1800.
TEST(Dates, EverySerialAgreesWithCivilCalendar) {
  // Day 0 of the serials, so epoch + days{serial} is the civil date the serial must decode to.
  const sys_days epoch = year{1800} / December / 28;
  for (int32_t serial = FIRST_DATE; serial <= LAST_DATE; ++serial) {
    int m = 0, d = 0, y = 0;
    ASSERT_EQ(date_to_parts(serial, m, d, y), 0) << serial;
    const year_month_day civil{epoch + days{serial}};
    ASSERT_EQ(y, static_cast<int>(civil.year())) << serial;
    ASSERT_EQ(m, static_cast<int>(static_cast<unsigned>(civil.month()))) << serial;
    ASSERT_EQ(d, static_cast<int>(static_cast<unsigned>(civil.day()))) << serial;
    ASSERT_EQ(date_from_parts(m, d, y), serial);
    ASSERT_EQ(is_valid_date(serial), 0);
  }
}

TEST(Times, PartsAndLimits) {
  struct Case { int h, m, s, hs; int32_t want; };
  // 0:30:00.00 is 30*60*100 + 1 = 180001, and 23:59:59.99 gives the largest value, 8640000.
  const Case cases[] = {
      {0, 0, 0, 0, 1},     {23, 59, 59, 99, 8640000}, {0, 30, 0, 0, 180001},
      {13, 5, 0, 0, 4710001}, {24, 0, 0, 0, -1},      {0, 60, 0, 0, -1},
      {0, 0, 60, 0, -1},   {-1, 0, 0, 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(time_from_parts(c.h, c.m, c.s, c.hs), c.want) << c.h << ":" << c.m << ":" << c.s;
    if (c.want < 0) continue;
    int h = -1, m = -1, s = -1, hs = -1;
    ASSERT_EQ(time_to_parts(c.want, h, m, s, hs), 0);
    // Packs both sets of parts into one number so that a single comparison checks all four.
    EXPECT_EQ(h * 1000000 + m * 10000 + s * 100 + hs, c.h * 1000000 + c.m * 10000 + c.s * 100 + c.hs);
  }
  int h = 9, m = 9, s = 9, hs = 9;
  for (int32_t bad : {0, 8640001, -5}) {
    EXPECT_EQ(time_to_parts(bad, h, m, s, hs), -1) << bad;
    EXPECT_EQ(h + m + s + hs, 0) << bad;
    EXPECT_EQ(is_valid_time(bad), -1) << bad;
  }
}

TEST(Clock, SourceDateEpochFixesTheReading) {
  // 5 July 1990 13:05:09 UTC.
  setenv("SOURCE_DATE_EPOCH", "647183109", 1);
  const DosDateTime t = read_dos_clock();
  int32_t date = 0, time = 0;
  current_date_and_time(date, time);
  // Unset before the checks run, so the fixed reading cannot reach later tests.
  unsetenv("SOURCE_DATE_EPOCH");
  EXPECT_EQ(t.year, 1990);
  EXPECT_EQ(t.month, 7);
  EXPECT_EQ(t.day, 5);
  EXPECT_EQ(t.hours * 10000 + t.minutes * 100 + t.seconds, 130509);
  EXPECT_EQ(date, date_from_parts(7, 5, 1990));
  EXPECT_EQ(time, time_from_parts(13, 5, 9, 0));

  setenv("SOURCE_DATE_EPOCH", "garbage", 1);
  const DosDateTime fallback = read_dos_clock();
  unsetenv("SOURCE_DATE_EPOCH");
  // An unparseable setting gives a reading in 1980, while the current date and time read
  // afterwards must still be valid.
  EXPECT_EQ(fallback.year, 1980);
  EXPECT_EQ(is_valid_date(current_date_serial()), 0);
  EXPECT_EQ(is_valid_time(current_time_value()), 0);
}

}  // namespace
}  // namespace tvor
