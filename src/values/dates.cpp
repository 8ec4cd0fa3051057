/*
 * Converts calendar dates to day serials and clock times to hundredth counts, and back, with range
 * checks. Dates are counted in four-year blocks of 1461 days, with a correction for the day that
 * 1900 lacks. The clock functions turn one clock reading into both values.
 */
#include "values/dates.h"

#include "platform/clock.h"

namespace tvor {

namespace {

constexpr int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
constexpr int kMonthLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool is_leap(int year) { return year % 4 == 0 && year != 1900; }

int month_length(int month, int year) {
  return month == 2 && is_leap(year) ? 29 : kMonthLength[month - 1];
}

// First serial after 1900, where the block arithmetic loses the day 1900 lacks.
constexpr int32_t kFirstOf1901 = 36528;

}  // namespace

int32_t date_from_parts(int month, int day, int year) {
  if (year < 0) return -1;
  if (year < 100) year += 1900;
  if (year < 1801 || year > 2099) return -1;
  if (month < 1 || month > 12) return -1;
  if (day < 1 || day > month_length(month, year)) return -1;
  int32_t serial = (year - 1801) * 1461 / 4 + kDaysBefore[month - 1] + day;
  // Through 1900 the blocks still count a 29 February 1900, so the correction is one larger: 1
  // January 1801 gives 0 + 0 + 1 + 3 = 4, and 1 January 1901 gives 36525 + 0 + 1 + 2 = 36528.
  serial += year <= 1900 ? 3 : 2;
  if (month > 2 && is_leap(year)) serial += 1;
  return serial;
}

int date_to_parts(int32_t serial, int& month, int& day, int& year) {
  month = day = year = 0;
  if (is_valid_date(serial) != 0) return -1;
  // Undoes that correction: serial 36528 gives a = 36525, which is 25 whole blocks, so the date is
  // 1 January 1901.
  const int32_t a = serial < kFirstOf1901 ? serial - 4 : serial - 3;
  int y = a / 1461 * 4 + 1801;
  int r = a % 1461;
  // Day 1460 of a block is 31 December of the block's fourth year, a leap year; r / 365 would
  // wrongly give a fifth year.
  if (r == 1460) {
    y += 3;
    r = 365;
  } else {
    y += r / 365;
    r %= 365;
  }
  int m = 1;
  while (m < 12 && r >= month_length(m, y)) {
    r -= month_length(m, y);
    ++m;
  }
  month = m;
  day = r + 1;
  year = y;
  return 0;
}

int is_valid_date(int32_t serial) { return serial >= FIRST_DATE && serial <= LAST_DATE ? 0 : -1; }

int32_t time_from_parts(int hours, int minutes, int seconds, int hundredths) {
  if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59) {
    return -1;
  }
  // 12:30:15.50 gives 4320000 + 180000 + 1500 + 50 + 1 = 4501551.
  return hours * 360000 + minutes * 6000 + seconds * 100 + hundredths + 1;
}

int time_to_parts(int32_t time, int& hours, int& minutes, int& seconds, int& hundredths) {
  hours = minutes = seconds = hundredths = 0;
  if (is_valid_time(time) != 0) return -1;
  const int32_t t = time - 1;
  hours = t / 360000;
  minutes = t % 360000 / 6000;
  seconds = t % 6000 / 100;
  hundredths = t % 100;
  return 0;
}

int is_valid_time(int32_t time) { return time >= FIRST_TIME && time <= LAST_TIME ? 0 : -1; }

void current_date_and_time(int32_t& date, int32_t& time) {
  const DosDateTime now = read_dos_clock();
  date = date_from_parts(now.month, now.day, now.year);
  // A reading that date_from_parts refuses becomes 0, the value for none.
  if (date < 0) date = 0;
  time = time_from_parts(now.hours, now.minutes, now.seconds, now.hundredths);
  if (time < 0) time = 0;
}

int32_t current_date_serial() {
  int32_t date = 0, time = 0;
  current_date_and_time(date, time);
  return date;
}

int32_t current_time_value() {
  int32_t date = 0, time = 0;
  current_date_and_time(date, time);
  return time;
}

}  // namespace tvor
