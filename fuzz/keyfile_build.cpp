// fuzz-layer: tvor_datafile
// Builds a key file from fuzzed records and key parts twice, once sorted in
// memory and once through many runs spilled and merged, and requires the same
// bytes and a sound tree: page links, parents, counts and leaf order.
//
// Input: flags byte, part count byte, then per part (type, length, offset)
// bytes, a record data length byte, then records as (status byte, data).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "datafile/format/data_file_format.h"
#include "datafile/keys/key_build.h"
#include "platform/dos_namespace.h"
#include "runtime/memory/far_pool.h"

namespace {

using namespace tvor;

// One folder for the whole run, removed at exit.
struct TempFolder {
  std::string path;
  // mkdtemp fills in the Xs of the pattern in place, so path is copied from pattern only after the
  // call succeeds.
  TempFolder() {
    char pattern[] = "/tmp/tvor-fuzz-keys-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    path = pattern;
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
};

// The static is made on the first call and destroyed at process exit, which removes the folder and
// everything in it.
const std::string& folder() {
  static TempFolder dir;
  return dir.path;
}

// A missing file gives an empty vector, which check_tree rejects because it is under 1024 bytes.
std::vector<uint8_t> slurp(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
  }
  return bytes;
}

uint32_t le32(const uint8_t* p) {
  // The top byte is widened to uint32_t before the 24-bit shift, so a byte of 0x80 or more does
  // not overflow int.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The tree's shape and order, read from the page bytes alone.
void check_tree(const std::vector<uint8_t>& f, uint32_t key_length, uint32_t expected_max) {
  if (f.size() < 1024 || f.size() % 512) std::abort();
  // n is the entry count and t the last page number. Each entry is a 4-byte record number followed
  // by the key, and 499 is the 512-byte page less its 13-byte header. For example, key_length 10
  // gives es 14 and k 35.
  const uint32_t n = le32(&f[4]), t = le32(&f[8]), es = key_length + 4, k = 499 / es;
  if (n > expected_max || f.size() != (t + 1) * 512ull) std::abort();
  if (n == 0) return;
  // Leaves fill the last pages of the file. For example, n 100 with k 35 gives 3 leaves, so first
  // is t - 2.
  const uint32_t leaves = (n + k - 1) / k;
  const uint32_t first = t - leaves + 1;
  std::vector<uint8_t> prev;
  uint32_t seen = 0, prev_rec = 0;
  for (uint32_t p = first; p <= t; ++p) {
    const uint8_t* pg = &f[p * 512ull];
    // Byte 1 holds the next-page link and byte 5 the previous-page link; both are 0 at the chain's
    // ends.
    if (le32(pg + 1) != (p < t ? p + 1 : 0) || le32(pg + 5) != (p > first ? p - 1 : 0)) std::abort();
    // The parent link at byte 9 is 0 exactly when the tree is the single page 1.
    if ((t == 1) != (le32(pg + 9) == 0)) std::abort();
    for (uint32_t e = 0; e < pg[0]; ++e, ++seen) {
      const uint8_t* entry = pg + 13 + e * es;
      std::vector<uint8_t> key(entry + 4, entry + 4 + key_length);
      const uint32_t rec = le32(entry);
      // Entries must ascend by key bytes (compared lexicographically as unsigned bytes), then by
      // record number for equal keys.
      if (seen > 0 && (key < prev || (key == prev && rec <= prev_rec))) std::abort();
      prev = key;
      prev_rec = rec;
    }
  }
  if (seen != n) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  size_t at = 0;
  KeyDescriptor key;
  key.key_flags = data[at++] & (KEY_DUP | KEY_NOCASE | KEY_NOT_OPT);
  key.part_count = static_cast<uint8_t>(data[at++] % 3 + 1);
  std::vector<KeyPart> parts;
  uint32_t key_length = 0;
  for (int p = 0; p < key.part_count; ++p) {
    if (at + 3 > size) return 0;
    KeyPart part;
    part.field_type = static_cast<uint8_t>(data[at++] % 8 + 1);
    part.field_length = static_cast<uint8_t>(data[at++] % 24 + 1);
    part.field_offset = data[at++] % 40;
    key_length += part.field_length;
    parts.push_back(part);
  }
  // The parts' total length may pass MAX_KEY_LENGTH, so the stored key length is capped.
  key.key_length = static_cast<uint8_t>(std::min<uint32_t>(key_length, MAX_KEY_LENGTH));
  if (at >= size) return 0;
  const uint32_t data_length = data[at++] % 48 + 1;
  std::vector<uint8_t> file(HEADER_SIZE, 0);
  uint32_t records = 0;
  // Each record is a status byte, whose deleted bit picks deleted or live, then four zero bytes
  // and the data. A partial trailing record is dropped, and there are at most 4000 records.
  while (at + 1 + data_length <= size && records < 4000) {
    file.push_back(data[at] & RECORD_DELETED_BIT ? RECORD_DELETED : RECORD_LIVE);
    file.insert(file.end(), 4, 0);
    file.insert(file.end(), data + at + 1, data + at + 1 + data_length);
    at += 1 + data_length;
    ++records;
  }
  const std::string dir = folder();
  set_drive('C', dir);
  set_current_drive('C');
  set_drive_current_dir('C', "");
  if (FILE* out = std::fopen((dir + "/FUZZ.DAT").c_str(), "wb")) {
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
  }
  init_far_pool(4u << 20);
  KeyRecordSource source;
  source.handle = open_file("FUZZ.DAT", OPEN_READ);
  if (source.handle == NO_FILE) std::abort();
  source.data_offset = HEADER_SIZE;
  source.record_length = data_length + RECORD_PREFIX_SIZE;
  source.record_count = records;

  std::vector<uint8_t> results[2];
  // The second limit holds about three entries with their slots, which forces many spilled runs
  // and merges.
  const uint32_t limits[2] = {DEFAULT_SORT_AREA_LIMIT, (key.key_length + 4 + 2 * SORT_SLOT_SIZE) * 3};
  for (int i = 0; i < 2; ++i) {
    KeyBuildSettings settings;
    settings.sort_area_limit = limits[i];
    DuplicateReport report;
    if (build_key_file(source, key, parts.data(), "FUZZ.K01", "FUZZ.KTP", report, settings) != 0) {
      std::abort();
    }
    close_duplicate_report(report);
    results[i] = slurp(dir + "/FUZZ.K01");
  }
  close_file(source.handle);
  if (results[0] != results[1]) std::abort();
  // records also counts deleted records, so it serves only as an upper bound on the entries.
  check_tree(results[0], key.key_length, records);
  return 0;
}
