/*
 * Gives the far-memory pool its address range: reserve_memory maps anonymous private memory
 * without reserving swap, so the host commits pages only as they are touched, and release_memory
 * unmaps that same base and length. available_memory reads MemAvailable from /proc/meminfo, or
 * else multiplies free physical pages by the page size.
 */
#include "platform/host_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace tvor::platform {

uint8_t* reserve_memory(uint64_t bytes) {
  // Zero bytes gives nullptr, the same answer as a refusal.
  if (bytes == 0) return nullptr;
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
}

void release_memory(uint8_t* base, uint64_t bytes) {
  if (base != nullptr && bytes != 0) munmap(base, bytes);
}

uint64_t available_memory() {
  // MemAvailable is the kernel's own estimate of what can be had without swapping.
  if (FILE* f = std::fopen("/proc/meminfo", "r")) {
    char line[256];
    unsigned long long kib = 0;
    bool found = false;
    while (std::fgets(line, sizeof line, f)) {
      if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) {
        found = true;
        break;
      }
    }
    std::fclose(f);
    if (found) return static_cast<uint64_t>(kib) * 1024u;
  }
  long pages = sysconf(_SC_AVPHYS_PAGES);
  long page = sysconf(_SC_PAGESIZE);
  return (pages > 0 && page > 0) ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(page) : 0;
}

}  // namespace tvor::platform
