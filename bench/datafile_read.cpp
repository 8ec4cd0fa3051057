// Reading every record of a large data file through record access.
//   bench_datafile_read make FOLDER COUNT   writes FOLDER/BENCH.DAT (100-byte records)
//   bench_datafile_read read FOLDER         reads every record, prints seconds and a checksum
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "datafile/format/data_file_open.h"
#include "datafile/format/file_control.h"
#include "datafile/format/record_access.h"
#include "platform/dos_namespace.h"
#include "runtime/memory/far_pool.h"

using namespace tvor;

// Builds a two-field layout (ID at offset 0, TEXT at offset 4) in 100-byte records. Every record
// is live, filled with blanks, and carries its number n copied in host byte order at byte 5.
static int make(uint32_t count) {
  FileControl file;
  make_descriptor_lists(file);
  file.header.record_length = 100;
  FieldDescriptor id;
  id.field_type = FT_LONG;
  std::memcpy(id.name, "ID", 2);
  id.field_length = 4;
  FieldDescriptor text;
  text.field_type = FT_STRING;
  std::memcpy(text.name, "TEXT", 4);
  text.field_offset = 4;
  text.field_length = 91;
  add_field(file, id);
  add_field(file, text);
  file.header.field_count = 2;
  file.handle.reset(create_file("BENCH.DAT", 0));
  if (!file.handle.is_open() || write_header_and_descriptors(file) != 0) return 1;
  RecordWriter writer(file);
  std::vector<uint8_t> record(100, ' ');
  record[0] = RECORD_LIVE;
  for (uint32_t n = 1; n <= count; ++n) {
    // Only these four bytes change from record to record; the rest of the buffer is reused
    // unchanged.
    std::memcpy(record.data() + 5, &n, 4);
    if (writer.append(record.data()) == 0) return 1;
  }
  if (writer.flush() != 0) return 1;
  // The live range 1..count is set after the records are written, so that rewrite_header stores
  // it.
  file.header.first_live = 1;
  file.header.last_live = count;
  return rewrite_header(file) == 0 ? 0 : 1;
}

static int read_all() {
  auto start = std::chrono::steady_clock::now();
  FileControl file;
  file.name = "BENCH.DAT";
  if (open_data_file(file) != STATUS_GOOD) return 1;
  RecordReader reader(file);
  uint64_t sum = 0;
  while (const uint8_t* r = reader.next()) sum += r[5];
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.4f %llu\n", seconds, static_cast<unsigned long long>(sum));
  return reader.failed() ? 1 : 0;
}

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  init_drive_table(argv[2], argv[2], "");
  ensure_far_pool();
  // COUNT defaults to 1000000 when it is omitted.
  if (std::strcmp(argv[1], "make") == 0) return make(argc > 3 ? static_cast<uint32_t>(std::atoi(argv[3])) : 1000000);
  if (std::strcmp(argv[1], "read") == 0) return read_all();
  return 2;
}
