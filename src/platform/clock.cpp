/*
 * Reads the date and time as a DosDateTime. When SOURCE_DATE_EPOCH is set, it is parsed as whole
 * seconds and broken down in UTC with zero hundredths. Otherwise the host's local time is used,
 * with hundredths from the microseconds. Any parse or clock failure gives the fixed 1980-01-01
 * fallback.
 */
#include "platform/clock.h"

#include <sys/time.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "platform/host_env.h"

namespace tvor {

namespace {

DosDateTime from_tm(const std::tm& t, int hundredths) {
  // tm years count from 1900 and months from 0; a leap second (tm_sec 60) is clamped to 59.
  return DosDateTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                     t.tm_min,         t.tm_sec > 59 ? 59 : t.tm_sec, hundredths};
}

constexpr DosDateTime kFallback{1980, 1, 1, 0, 0, 0, 0};

}  // namespace

DosDateTime read_dos_clock() {
  std::tm t{};
  if (const auto epoch_text = host_env("SOURCE_DATE_EPOCH")) {
    const char* epoch = epoch_text->c_str();
    char* end = nullptr;
    errno = 0;
    long long seconds = std::strtoll(epoch, &end, 10);
    // A set but malformed variable such as "12x", "" or "-5" gives the fallback, not the live
    // clock.
    if (errno != 0 || end == epoch || *end != '\0' || seconds < 0) return kFallback;
    std::time_t when = static_cast<std::time_t>(seconds);
    if (gmtime_r(&when, &t) == nullptr) return kFallback;
    return from_tm(t, 0);
  }
  timeval now{};
  if (gettimeofday(&now, nullptr) != 0) return kFallback;
  std::time_t when = now.tv_sec;
  if (localtime_r(&when, &t) == nullptr) return kFallback;
  // Microseconds divided by 10000 give hundredths: 734512 becomes 73.
  return from_tm(t, static_cast<int>(now.tv_usec / 10000));
}

}  // namespace tvor
