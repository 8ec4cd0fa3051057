// Times the record conversion on a generated data file.
//
//   bench_convert_records FOLDER COUNT rewrite   100-byte records, unchanged
//       layout, scrambled with one owner key and written with another
//   bench_convert_records FOLDER COUNT fields    12 fields, most changing type
//
// Writes FOLDER/IN.DAT (not timed), converts it into FOLDER/OUT.DAT and prints
// "convert_seconds S" (wall) and "convert_cpu_seconds S" for the conversion
// alone (output creation included).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "datafile/convert/field_mapping.h"
#include "datafile/convert/record_convert.h"
#include "datafile/format/file_control.h"
#include "datafile/format/owner_key.h"
#include "datafile/format/record_access.h"
#include "platform/coding.h"
#include "platform/dos_namespace.h"
#include "runtime/memory/far_pool.h"

using namespace tvor;

namespace {

// One field of a generated layout: its type code, its name, its length in bytes, and the digit and
// place counts that only the FT_DECIMAL entries below set.
struct FieldSpec {
  uint8_t type;
  const char* name;
  uint16_t length;
  uint8_t digits = 0;
  uint8_t places = 0;
};

// Builds a layout from field specs laid out one after the other.
void layout(FileControl& file, const std::vector<FieldSpec>& fields, uint16_t data_length,
            uint16_t flags) {
  make_descriptor_lists(file);
  // The header is reset before fields are added, so a second call on the same FileControl keeps
  // nothing from the first.
  file.header = DataFileHeader{};
  file.header.file_flags = flags;
  // Fields are packed back to back from offset 0. For the rewrite layout ID sits at 0 (4 bytes)
  // and TEXT at 4 (91 bytes), so offset ends at 95.
  uint16_t offset = 0;
  for (const FieldSpec& s : fields) {
    FieldDescriptor f;
    f.field_type = s.type;
    // Names are stored blank-padded in a fixed 16-byte slot.
    std::memset(f.name, ' ', 16);
    std::memcpy(f.name, s.name, std::strlen(s.name));
    f.field_offset = offset;
    f.field_length = s.length;
    f.int_digits = s.digits;
    f.decimal_places = s.places;
    add_field(file, f);
    offset = static_cast<uint16_t>(offset + s.length);
  }
  file.header.field_count = static_cast<uint16_t>(fields.size());
  // The record length is the larger of the requested data length and the packed field total, plus
  // the record prefix. The fields mode passes 0, so the packed totals decide: 76 bytes for
  // in_fields and 77 for out_fields.
  file.header.record_length = static_cast<uint16_t>(std::max(data_length, offset) + RECORD_PREFIX_SIZE);
}

// The layout must already be set, because the header and descriptors are written as soon as the
// file is created; the result is true only when both the create and the write succeed.
bool create(FileControl& file, const char* name) {
  file.name = name;
  file.handle.reset(create_file(name, 0));
  return file.handle.is_open() && write_header_and_descriptors(file) == 0;
}

// The input and output lists have the same field names in the same order, so the positional
// mapping built in main pairs like-named fields. Most pairs change type, for example AMOUNT from a
// 10-byte STRING to a 6-byte DECIMAL(9,2).
const std::vector<FieldSpec> in_fields = {
    {FT_LONG, "ID", 4},      {FT_STRING, "AMOUNT", 10}, {FT_REAL, "PRICE", 8},
    {FT_SHORT, "QTY", 2},    {FT_BYTE, "FLAG", 1},      {FT_DECIMAL, "TOTAL", 5, 7, 2},
    {FT_STRING, "NAME", 20}, {FT_LONG, "CODE", 4},      {FT_REAL, "RATE", 8},
    {FT_STRING, "DAY", 8},   {FT_SHORT, "S2", 2},       {FT_LONG, "L2", 4}};
const std::vector<FieldSpec> out_fields = {
    {FT_LONG, "ID", 4},      {FT_DECIMAL, "AMOUNT", 6, 9, 2}, {FT_LONG, "PRICE", 4},
    {FT_LONG, "QTY", 4},     {FT_SHORT, "FLAG", 2},           {FT_REAL, "TOTAL", 8},
    {FT_STRING, "NAME", 20}, {FT_STRING, "CODE", 10},         {FT_DECIMAL, "RATE", 5, 5, 3},
    {FT_LONG, "DAY", 4},     {FT_REAL, "S2", 8},              {FT_SHORT, "L2", 2}};

// Writes each in_fields value at its packed offset, in list order, so d must hold at least 76
// bytes.
void fill_fields_record(uint32_t n, uint8_t* d) {
  uint8_t* p = d;
  put_u32(p, n); p += 4;
  char text[32];
  // Left-justified and at least 10 wide; only the first 10 characters are copied. For example, n=4
  // gives "5.00" followed by six blanks.
  std::snprintf(text, sizeof text, "%-10.2f", n * 1.25);
  std::memcpy(p, text, 10); p += 10;
  double price = n * 0.37;
  std::memcpy(p, &price, 8); p += 8;
  put_u16(p, static_cast<uint16_t>(n % 30000)); p += 2;
  *p++ = static_cast<uint8_t>(n);
  // TOTAL's five bytes are constant except the high half of the last byte, which is n % 10 shifted
  // left by 4; for example, n=13 gives 0x30.
  p[0] = 0x00; p[1] = 0x12; p[2] = 0x34; p[3] = 0x56; p[4] = static_cast<uint8_t>((n % 10) << 4); p += 5;
  // The text "Customer " plus a number left-justified in 11 columns fills exactly the 20-byte NAME
  // field.
  std::snprintf(text, sizeof text, "Customer %-11u", n);
  std::memcpy(p, text, 20); p += 20;
  put_u32(p, n * 7); p += 4;
  double rate = (n % 1000) / 7.0;
  std::memcpy(p, &rate, 8); p += 8;
  // The value always lies between 20000000 and 20999999, so the text is always exactly the 8 bytes
  // of DAY.
  std::snprintf(text, sizeof text, "%08u", 20000000 + n % 1000000);
  std::memcpy(p, text, 8); p += 8;
  put_u16(p, static_cast<uint16_t>(n)); p += 2;
  put_u32(p, n * 3);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: bench_convert_records FOLDER COUNT rewrite|fields\n");
    return 2;
  }
  const std::string folder = argv[1];
  // A COUNT that does not parse gives 0, and then no input records are written.
  const uint32_t count = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
  // Any third argument other than "rewrite" selects the fields mode.
  const bool rewrite = std::strcmp(argv[3], "rewrite") == 0;
  init_drive_table(folder, folder, "");
  if (init_far_pool(64u << 20) != 0) return 1;

  FileControl input, output;
  FixedList mapping;
  make_field_mapping(mapping);
  RecordConversion run;
  // In the rewrite mode both files share one layout and differ only in their owner keys, so the
  // run measures decrypting and re-encrypting rather than field conversion.
  if (rewrite) {
    const std::vector<FieldSpec> fields = {{FT_LONG, "ID", 4}, {FT_STRING, "TEXT", 91}};
    layout(input, fields, 95, FILE_OWNER | FILE_ENCRYPT);
    layout(output, fields, 95, FILE_OWNER | FILE_ENCRYPT);
    input.owner_key = make_owner_key("OLD OWNER");
    output.owner_key = make_owner_key("NEW OWNER");
    run.flags.key_changed = true;
  } else {
    layout(input, in_fields, 0, 0);
    layout(output, out_fields, 0, 0);
    run.flags.records_converted = true;
  }
  // Output field i is mapped from input field i, both counted from 1, for every output field.
  for (uint16_t i = 1; i <= output.field_list.count; ++i) {
    FieldMappingEntry e;
    e.output_field = i;
    e.input_field = i;
    append_mapping_entry(mapping, e);
  }
  if (!create(input, "IN.DAT")) return 1;
  {
    RecordWriter writer(input);
    std::vector<uint8_t> record(input.header.record_length, 0);
    for (uint32_t n = 1; n <= count; ++n) {
      // Every 97th record (97, 194, ...) is written as deleted, so the conversion also meets
      // deleted records.
      record[0] = n % 97 == 0 ? RECORD_DELETED : RECORD_LIVE;
      uint8_t* d = record.data() + RECORD_PREFIX_SIZE;
      if (rewrite) {
        put_u32(d, n);
        // TEXT repeats one letter chosen by n % 26; for example, n=1 gives 'b'.
        std::memset(d + 4, 'a' + n % 26, 91);
      } else {
        fill_fields_record(n, d);
      }
      if (writer.append(record.data()) == 0) return 1;
    }
    // The buffered records are flushed before the header is rewritten, so the header is written
    // after every record is on disk.
    if (writer.flush() != 0 || rewrite_header(input) != 0) return 1;
  }

  // Wall time comes from the steady clock and processor time from std::clock, both started at the
  // same point.
  auto start = std::chrono::steady_clock::now();
  const std::clock_t cpu_start = std::clock();
  if (!create(output, "OUT.DAT")) return 1;
  if (convert_records(input, output, mapping, run) != 0) return 1;
  auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("convert_seconds %.3f\n", seconds);
  std::printf("convert_cpu_seconds %.3f\n", double(std::clock() - cpu_start) / CLOCKS_PER_SEC);
  // Both files are closed only after the times are printed, so closing is not measured.
  close_data_file(input);
  close_data_file(output);
  return 0;
}
