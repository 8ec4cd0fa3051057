/*
 * Counts the processors in this process's affinity mask, falling back to 1 when the mask cannot be
 * read or is empty.
 */
#include "platform/cpu_count.h"

#include <sched.h>

namespace tvor {

unsigned usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

}  // namespace tvor
