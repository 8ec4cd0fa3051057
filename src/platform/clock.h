// The DOS clock: the local date and time of the host, or the instant given by
// SOURCE_DATE_EPOCH (seconds since 1970, read as UTC) when that is set, so the
// same inputs give byte-identical outputs.
#pragma once

namespace tvor {

struct DosDateTime {
  int year;        // e.g. 1990
  int month;       // 1..12
  int day;         // 1..31
  int hours;       // 0..23
  int minutes;     // 0..59
  int seconds;     // 0..59
  int hundredths;  // 0..99
};

// One reading of the clock. Never fails: an unreadable host clock or a
// SOURCE_DATE_EPOCH that is not a whole number reads as 1 January 1980 00:00.
DosDateTime read_dos_clock();

}  // namespace tvor
