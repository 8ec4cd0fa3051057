// Record-level file access through the DOS file services (write_at/read_at on
// a DOS name) against raw pwrite/pread on the same host file, in one run.
// Usage: bench_file_services <host folder> <records> <record size>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos_namespace.h"
#include "runtime/dos/file_services.h"

namespace {

// Elapsed seconds on the steady clock, which system time changes do not affect.
double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  std::string folder = argv[1];
  long records = std::atol(argv[2]);
  long size = std::atol(argv[3]);
  // One buffer of size bytes filled with 'r' is reused for every write and read on both sides.
  std::vector<char> rec(static_cast<size_t>(size), 'r');
  tvor::ensure_drive_table();
  // Drive C: is mapped to the host folder, so C:\BENCH.DAT and ANCHOR.DAT are written to the same
  // folder.
  tvor::set_drive('C', folder);

  auto t0 = std::chrono::steady_clock::now();
  tvor::FileHandle h = tvor::create_file("C:\\BENCH.DAT", 0);
  if (h == tvor::NO_FILE) return 1;
  for (long i = 0; i < records; ++i)
    if (tvor::write_at(h, rec.data(), static_cast<uint32_t>(size), i * size) != 0) return 1;
  for (long i = 0; i < records; ++i)
    if (tvor::read_at(h, rec.data(), static_cast<uint32_t>(size), i * size) != size) return 1;
  tvor::close_file(h);
  double ours = seconds_since(t0);

  t0 = std::chrono::steady_clock::now();
  int fd = ::open((folder + "/ANCHOR.DAT").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return 1;
  for (long i = 0; i < records; ++i)
    if (::pwrite(fd, rec.data(), static_cast<size_t>(size), i * size) != size) return 1;
  for (long i = 0; i < records; ++i)
    if (::pread(fd, rec.data(), static_cast<size_t>(size), i * size) != size) return 1;
  ::close(fd);
  double anchor = seconds_since(t0);

  // A ratio above 1 means the DOS services were slower than raw pwrite/pread.
  std::printf("file_services: %ld records of %ld bytes written and read: %.3f s; anchor raw pwrite/pread: %.3f s; ratio %.2f (target < 1.2)\n",
              records, size, ours, anchor, ours / anchor);
  return 0;
}
