// Environment and clock of the host.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tvor {

// The value of a host environment variable, or nothing when it is not set.
std::optional<std::string> host_env(const char* name);

// The program's PATH: TVOR_PATH, default "Z:\" (the host's PATH lists host
// program folders and is not used).
std::string program_path_setting();

// Local date and time as DOS packs them. SOURCE_DATE_EPOCH, when set, stands
// in for the clock so that equal inputs give byte-identical outputs.
struct DosDateTime {
  int year = 1980, month = 1, day = 1;  // full year, 1..12, 1..31
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};
DosDateTime dos_now();
DosDateTime dos_from_unix(int64_t seconds);  // local time of a host time stamp
// DOS packed forms: date = (year-1980)<<9 | month<<5 | day;
// time = hour<<11 | minute<<5 | second/2.
uint16_t dos_packed_date(const DosDateTime& t);
uint16_t dos_packed_time(const DosDateTime& t);

// Timer ticks, 18.2 a second of the monotonic clock since an arbitrary start.
uint32_t timer_ticks();

}  // namespace tvor
