// Key building benchmark driver.
//   bench_keys_build make  DIR N   writes DIR/BENCH.DAT (N records of 100 data
//                                   bytes) and DIR/ANCHOR1..3.TXT, the same key
//                                   entries as fixed-width text lines
//   bench_keys_build build DIR     builds the three key files of BENCH.DAT
// Keys: 1 a LONG, 2 a 20-character NOCASE string, 3 a 10-character string and
// a LONG (DUP).
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "datafile/format/data_file_format.h"
#include "datafile/keys/key_build.h"
#include "platform/dos_namespace.h"
#include "runtime/dos/file_services.h"

namespace {

using namespace tvor;

// Data bytes per record, which follow RECORD_PREFIX_SIZE.
constexpr uint32_t DATA_LENGTH = 100;

// Each key length is the sum of its parts' lengths; for the third key, 14 = 10 (city) + 4 (LONG).
std::vector<KeyDescriptor> bench_keys() {
  KeyDescriptor id, name, city;
  id.part_count = 1;
  id.key_flags = KEY_NOT_OPT;
  id.key_length = 4;
  name.part_count = 1;
  name.key_flags = KEY_NOT_OPT | KEY_NOCASE;
  name.key_length = 20;
  city.part_count = 2;
  city.key_flags = KEY_NOT_OPT | KEY_DUP;
  city.key_length = 14;
  return {id, name, city};
}
std::vector<KeyPart> bench_parts() {
  // The part offsets 0, 4, 24 and 34 and the lengths 4, 20, 10 and 4 match where make writes the
  // id, name, city and amount.
  return {{FT_LONG, 1, 0, 4}, {FT_STRING, 2, 4, 20}, {FT_STRING, 3, 24, 10}, {FT_LONG, 4, 34, 4}};
}

int make(const std::string& dir, uint32_t n) {
  // The fixed seed makes the shuffle and every generated value repeat from run to run.
  std::mt19937_64 rng(42);
  std::vector<uint32_t> ids(n);
  // The ids 1, 8, 15, ... are all distinct, and shuffling them makes the first key arrive
  // unsorted.
  for (uint32_t i = 0; i < n; ++i) ids[i] = i * 7 + 1;
  std::shuffle(ids.begin(), ids.end(), rng);
  FILE* dat = std::fopen((dir + "/BENCH.DAT").c_str(), "wb");
  FILE* a[3];
  for (int k = 0; k < 3; ++k) a[k] = std::fopen((dir + "/ANCHOR" + std::to_string(k + 1) + ".TXT").c_str(), "wb");
  if (!dat || !a[0] || !a[1] || !a[2]) return 1;
  // A zeroed header is written first to reserve its place; it is filled in and rewritten once n is
  // known.
  uint8_t header[HEADER_SIZE] = {};
  std::fwrite(header, 1, sizeof header, dat);
  static const char* cities[] = {"Amsterdam", "Berlin", "Cairo", "Dublin", "Essen", "Faro", "Genoa",
                                 "Hamburg", "Izmir", "Jena", "Kiel", "Lyon", "Madrid", "Nantes"};
  uint8_t rec[RECORD_PREFIX_SIZE + DATA_LENGTH];
  for (uint32_t i = 0; i < n; ++i) {
    std::memset(rec, ' ', sizeof rec);
    rec[0] = RECORD_LIVE;
    std::memset(rec + 1, 0, 4);
    uint8_t* d = rec + RECORD_PREFIX_SIZE;
    const int32_t id = static_cast<int32_t>(ids[i]);
    std::memcpy(d, &id, 4);
    char name[21];
    for (int j = 0; j < 20; ++j) {
      const uint64_t r = rng();
      // The lowest bit of each random value picks the case, and the bits from 8 up pick one of the
      // 26 letters.
      name[j] = static_cast<char>((r & 1 ? 'a' : 'A') + (r >> 8) % 26);
    }
    std::memcpy(d + 4, name, 20);
    const char* city = cities[rng() % 14];
    // The city is copied without a terminator into the blank-filled 10-byte slot; the longest
    // name, "Amsterdam", takes 9 bytes.
    std::memcpy(d + 24, city, std::strlen(city));
    // The amount lies in -1000000..999999, so the last key sees negative values.
    const int32_t amount = static_cast<int32_t>(rng() % 2000000) - 1000000;
    std::memcpy(d + 34, &amount, 4);
    std::fwrite(rec, 1, sizeof rec, dat);
    // The anchor's entries: the same fixed-width keys and record numbers as text.
    const uint32_t recno = i + 1;
    // Flipping the sign bit makes the hex text sort in signed order. For example, id 1 with record
    // 1 gives "80000001" followed by "0000000001".
    std::fprintf(a[0], "%08" PRIX32 "%010" PRIu32 "\n", static_cast<uint32_t>(id) ^ 0x80000000u, recno);
    // The NOCASE key is compared without case, so the anchor stores the name in upper case.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    name[20] = 0;
    std::fprintf(a[1], "%s%010" PRIu32 "\n", name, recno);
    // The city is padded or cut to 10 columns, followed by the flipped amount and the record
    // number.
    std::fprintf(a[2], "%-10.10s%08" PRIX32 "%010" PRIu32 "\n", city,
                 static_cast<uint32_t>(amount) ^ 0x80000000u, recno);
  }
  for (FILE* f : a) std::fclose(f);
  // The header only has to place the records for the builder.
  DataFileHeader h;
  h.record_count = n;
  h.record_length = RECORD_PREFIX_SIZE + DATA_LENGTH;
  encode_header(h, header);
  std::fseek(dat, 0, SEEK_SET);
  std::fwrite(header, 1, sizeof header, dat);
  return std::fclose(dat) == 0 ? 0 : 1;
}

int build(const std::string& dir) {
  // The process changes into DIR, so the bare name BENCH.DAT is opened there.
  if (chdir(dir.c_str()) != 0) return 1;
  ensure_drive_table();
  KeyRecordSource source;
  source.handle = open_file("BENCH.DAT", OPEN_READ);
  if (source.handle == NO_FILE) return 1;
  uint8_t header[HEADER_SIZE];
  if (read_at(source.handle, header, HEADER_SIZE, 0) != HEADER_SIZE) return 1;
  const DataFileHeader h = decode_header(header);
  source.data_offset = h.data_offset;
  source.record_length = h.record_length;
  source.record_count = h.record_count;
  // Only build_key_files is timed; opening the file and reading the header are not.
  const auto start = std::chrono::steady_clock::now();
  DuplicateReport report;
  const int result = build_key_files(source, "BENCH.DAT", bench_keys(), bench_parts(), report);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  close_file(source.handle);
  std::printf("built 3 key files over %u records in %.3f s (result %d)\n", h.record_count, seconds, result);
  return result == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "make") == 0) return make(argv[2], std::strtoul(argv[3], nullptr, 10));
  if (argc >= 3 && std::strcmp(argv[1], "build") == 0) return build(argv[2]);
  std::fprintf(stderr, "usage: bench_keys_build make DIR N | build DIR\n");
  return 2;
}
