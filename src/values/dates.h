// Standard dates and times, as stored in LONG fields and file headers.
//
// A standard date counts days since 28 December 1800: 4 is 1 January 1801,
// 109211 is 31 December 2099. A standard time is hundredths of a second since
// midnight plus 1: 1 is 00:00:00.00, 8640000 is 23:59:59.99. 0 means none.
// Calendar: a year divisible by 4 is a leap year, except 1900. A year below
// 100 given to any conversion means 1900 plus that year.
#pragma once

#include <cstdint>

namespace tvor {

constexpr int32_t FIRST_DATE = 4;
constexpr int32_t LAST_DATE = 109211;
constexpr int32_t FIRST_TIME = 1;
constexpr int32_t LAST_TIME = 8640000;

// The serial of a date, or -1 when the parts make no date of 1801..2099.
int32_t date_from_parts(int month, int day, int year);

// Splits a serial; 0, or -1 (all parts 0) when the serial is invalid.
int date_to_parts(int32_t serial, int& month, int& day, int& year);

// 0 for a serial of 4..109211, else -1.
int is_valid_date(int32_t serial);

// The time value, or -1 when hours are outside 0..23 or minutes or seconds
// outside 0..59. The hundredths are added as given.
int32_t time_from_parts(int hours, int minutes, int seconds, int hundredths);

// Splits a time value; 0, or -1 (all parts 0) when it is invalid.
int time_to_parts(int32_t time, int& hours, int& minutes, int& seconds, int& hundredths);

// 0 for a time value of 1..8640000, else -1.
int is_valid_time(int32_t time);

// The clock in standard form (the host clock, or SOURCE_DATE_EPOCH when set).
int32_t current_date_serial();
int32_t current_time_value();

// Both read from one clock reading, so they cannot straddle midnight.
void current_date_and_time(int32_t& date, int32_t& time);

}  // namespace tvor
