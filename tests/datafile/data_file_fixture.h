// A temporary folder as drive C: and a sample layout with fields of every
// type, arrays, pictures, keys and a memo, for the data file tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "datafile/family/family_extensions.h"
#include "datafile/format/data_file_open.h"
#include "datafile/format/file_control.h"
#include "datafile/format/memo_file.h"
#include "datafile/format/owner_key.h"
#include "datafile/format/record_access.h"
#include "platform/dos_namespace.h"
#include "runtime/memory/far_pool.h"

namespace tvor::testing {

class TempDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable array and
    // not a literal. After success it holds the created folder's path, which becomes the root of
    // drive C for the rest of the test.
    char pattern[] = "/tmp/tvor-datafile-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    init_drive_table(folder, folder, "");
    // 64u << 20 is 67,108,864. A non-zero return stops SetUp, and with it the test.
    ASSERT_EQ(init_far_pool(64u << 20), 0);
    // Clears the variable so that a value set in the shell running the tests never reaches the
    // code under test.
    unsetenv("TVOR_OWNER_SEED");
  }
  // Removes the whole tree, including every file and sub-folder a test made, so each test starts
  // from an empty drive.
  void TearDown() override { std::filesystem::remove_all(folder); }

  // Joins with "/", so tests pass host-side relative paths such as "D/AB.DAT", while DOS names use
  // backslashes.
  std::string host(const std::string& name) const { return folder + "/" + name; }
  bool exists(const std::string& name) const { return std::filesystem::exists(host(name)); }
  // Reads the whole file. A missing file opens no stream, and the iterator range is then empty, so
  // the result is an empty vector rather than an error.
  std::vector<uint8_t> bytes_of(const std::string& name) const {
    std::ifstream in(host(name), std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
  }
  // Creates or truncates the file, but the parent folder must already exist.
  void put_bytes(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(host(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  std::string folder;
};

// Fills a fixed-width, blank-padded field with no terminating NUL. Longer text is cut to the
// width, and empty text leaves all blanks. For example, width 12 with "RECORD" gives six letters
// and then six spaces.
inline void set_name(char* field, size_t width, const char* text) {
  std::memset(field, ' ', width);
  std::memcpy(field, text, std::min(width, std::strlen(text)));
}

// Record data layout (after the 5-byte prefix), 80 bytes:
//   0 LONG id | 4 REAL amount | 12 STRING name(20) | 32 PICTURE date(10) |
//   42 BYTE flag | 43 SHORT count | 45 DECIMAL(5,2) 3 bytes | 48 GROUP(8) |
//   56 LONG score[3] (array 1) | 68 PICTURE date2(10), same picture as date |
//   78 PICTURE code(2)
inline void sample_layout(FileControl& file, uint16_t flags, uint16_t memo_size = 300) {
  // The descriptor lists must exist before any add_ call, and the header is reset here so flags
  // and counts from an earlier use of the same FileControl cannot leak in.
  make_descriptor_lists(file);
  DataFileHeader& h = file.header;
  h = DataFileHeader{};
  h.file_flags = flags;
  h.record_length = 80 + RECORD_PREFIX_SIZE;
  // Without FILE_MEMO both the memo size and the memo label stay empty, with the label written as
  // 12 blanks.
  h.memo_size = (flags & FILE_MEMO) ? memo_size : 0;
  h.created_date = 80000;
  h.created_time = 360001;
  set_name(h.record_label, 12, "RECORD");
  set_name(h.memo_label, 12, (flags & FILE_MEMO) ? "NOTES" : "");
  set_name(h.file_prefix, 3, "CUS");
  struct F {
    uint8_t type;
    const char* name;
    uint16_t offset, length;
    uint8_t digits, places;
    uint16_t dim, picture;
  } fields[] = {
      {FT_LONG, "CUS:ID", 0, 4, 0, 0, 0, 0},
      {FT_REAL, "CUS:AMOUNT", 4, 8, 0, 0, 0, 0},
      {FT_STRING, "CUS:NAME", 12, 20, 0, 0, 0, 0},
      {FT_PICTURE, "CUS:DATE", 32, 10, 0, 0, 0, 1},
      {FT_BYTE, "CUS:FLAG", 42, 1, 0, 0, 0, 0},
      {FT_SHORT, "CUS:COUNT", 43, 2, 0, 0, 0, 0},
      {FT_DECIMAL, "CUS:PRICE", 45, 3, 3, 2, 0, 0},
      {FT_GROUP, "CUS:GRP", 48, 8, 0, 0, 0, 0},
      {FT_LONG, "CUS:SCORE", 56, 4, 0, 0, 1, 0},
      {FT_PICTURE, "CUS:DATE2", 68, 10, 0, 0, 0, 2},
      {FT_PICTURE, "CUS:CODE", 78, 2, 0, 0, 0, 3},
  };
  // Each ASSERT inside this void helper returns from the helper only, not from the calling test.
  for (const F& f : fields) {
    FieldDescriptor d;
    d.field_type = f.type;
    set_name(d.name, 16, f.name);
    d.field_offset = f.offset;
    d.field_length = f.length;
    d.int_digits = f.digits;
    d.decimal_places = f.places;
    d.dim_index = f.dim;
    d.picture_number = f.picture;
    ASSERT_EQ(add_field(file, d), 0);
  }
  ASSERT_EQ(add_picture(file, "D6"), 0);
  ASSERT_EQ(add_picture(file, "D6"), 0);  // equal to the first: merges into it
  ASSERT_EQ(add_picture(file, "N2"), 0);
  // One dimension of 3 elements of 4 bytes gives 3 × 4 = 12 bytes, which is exactly CUS:SCORE at
  // offsets 56 to 67; that field names this array with dim_index 1.
  ArrayDescriptor a;
  a.own_dims = 1;
  a.total_dims = 1;
  a.array_bytes = 12;
  a.dims[0] = {3, 4};
  ASSERT_EQ(add_array(file, a), 0);
  KeyDescriptor k1;
  set_name(k1.label, 16, "CUS:BYID");
  k1.key_flags = KEY_NOT_OPT;
  k1.key_length = 4;
  ASSERT_EQ(add_key(file, k1, {{FT_LONG, 1, 0, 4}}), 0);
  // The key length is the sum of its parts: the 20-byte name at offset 12 plus the 8-byte group at
  // offset 48 gives 28.
  KeyDescriptor k2;
  set_name(k2.label, 16, "CUS:BYNAME");
  k2.key_flags = KEY_DUP | KEY_NOCASE | KEY_NOT_OPT;
  k2.key_length = 28;
  ASSERT_EQ(add_key(file, k2, {{FT_STRING, 3, 12, 20}, {FT_GROUP, 8, 48, 8}}), 0);
  // The counts are read back from the lists rather than from the tables here, so a picture merged
  // into an earlier one is not counted twice.
  h.field_count = static_cast<uint16_t>(file.field_list.count);
  h.key_count = static_cast<uint8_t>(file.key_list.count);
  h.picture_count = static_cast<uint16_t>(file.picture_list.count);
  h.array_count = static_cast<uint16_t>(file.array_list.count);
  h.data_offset = HEADER_SIZE;  // provisional: corrected by the writer
}

// The data part of sample record n.
inline std::vector<uint8_t> sample_record(uint32_t n, bool deleted = false) {
  // The 85 bytes are the 5-byte prefix plus 80 data bytes. Only the first prefix byte is set here;
  // the rest stay zero.
  std::vector<uint8_t> r(85, 0);
  r[0] = deleted ? RECORD_DELETED : RECORD_LIVE;
  uint8_t* d = r.data() + RECORD_PREFIX_SIZE;
  // 101 is prime, so any 101 consecutive n give distinct ids in -50..50. For example, n = 1 gives
  // 7 - 50 = -43, and n = 15 gives 105 % 101 - 50 = -46.
  int32_t id = static_cast<int32_t>(n * 7 % 101) - 50;
  std::memcpy(d, &id, 4);
  double amount = n * 1.25;
  std::memcpy(d + 4, &amount, 8);
  // The name repeats every 17 records, so files with more than 17 records hold equal names for the
  // duplicate-allowing name key.
  std::string name = "Name " + std::to_string(n % 17);
  std::memset(d + 12, ' ', 20);
  std::memcpy(d + 12, name.data(), name.size());
  std::memcpy(d + 32, "12/05/1999", 10);
  d[42] = static_cast<uint8_t>(n);
  d[45] = 0x01;
  d[46] = 0x23;
  d[47] = 0x45;
  std::memcpy(d + 48, "GROUPABC", 8);
  // Element i holds n × (i + 1); for n = 2 that is 2, 4, 6.
  for (int i = 0; i < 3; ++i) {
    int32_t s = static_cast<int32_t>(n) * (i + 1);
    std::memcpy(d + 56 + 4 * i, &s, 4);
  }
  std::memcpy(d + 68, "01/01/2000", 10);
  std::memcpy(d + 78, "42", 2);
  return r;
}

inline std::string sample_memo(uint32_t n) {
  // Multiples of 3 are tested first, so n = 15 gets an empty memo even though it is also a
  // multiple of 5.
  if (n % 3 == 0) return "";
  // n = 5 gives 253 'f' characters followed by " end 5", 259 characters in all, which fits the
  // default memo size of 300. Other n give 40 letters.
  return std::string(n % 5 == 0 ? 253 : 40, static_cast<char>('a' + n % 26)) + " end " + std::to_string(n);
}

// Writes a complete sample file: `count` records, every fourth deleted (the
// deleted chain linked back), memos when the layout has FILE_MEMO.
inline void write_sample_file(const std::string& name, uint16_t flags, const char* owner,
                              uint32_t count) {
  // The steps run in this order: layout, optional owner key, create, header and descriptors, memo
  // file, records, flush, and finally a header rewrite so that the counters kept during the loop
  // reach the disk.
  FileControl file;
  sample_layout(file, flags);
  if (owner) file.owner_key = make_owner_key(owner);
  file.name = name;
  file.handle.reset(create_file(name, 0));
  ASSERT_NE(file.handle.get(), NO_FILE);
  ASSERT_EQ(write_header_and_descriptors(file), 0);
  FileHandle memo = NO_FILE;
  if (flags & FILE_MEMO) {
    std::string memo_name = family_name(name, ".MEM");
    ASSERT_EQ(create_memo_file(memo_name), 0);
    memo = open_file(memo_name, OPEN_READ_WRITE);
    ASSERT_NE(memo, NO_FILE);
    encode_memo_header(MemoHeader{}, file.memo_header);
    ASSERT_EQ(allocate_memo_buffer(file), 0);
  }
  {
    RecordWriter writer(file);
    uint32_t previous_deleted = 0;
    for (uint32_t n = 1; n <= count; ++n) {
      bool deleted = n % 4 == 0;
      std::vector<uint8_t> r = sample_record(n, deleted);
      // Each deleted record's prefix points at the previously deleted record, and the head is the
      // newest one. With count 12 the chain is 12 → 8 → 4 → 0, with deleted_head 12 and
      // deleted_count 3.
      if (deleted) {
        encode_record_prefix({RECORD_DELETED, previous_deleted}, r.data());
        previous_deleted = n;
        file.header.deleted_count++;
        file.header.deleted_head = n;
      } else {
        // Only live records get a memo. The buffer is blanked first, so an empty text leaves it
        // all blanks, and text longer than the buffer is cut.
        if (memo != NO_FILE) {
          uint8_t* buffer = memo_buffer(file);
          std::memset(buffer, ' ', file.memo_buffer_size);
          std::string text = sample_memo(n);
          std::memcpy(buffer, text.data(), std::min<size_t>(text.size(), file.memo_buffer_size));
          ASSERT_EQ(write_memo(memo, file, r.data()), 0);
        }
        if (file.header.first_live == 0) file.header.first_live = n;
        file.header.last_live = n;
      }
      // append must return n, so records are numbered from 1 in the order they are written.
      ASSERT_EQ(writer.append(r.data()), n);
    }
    ASSERT_EQ(writer.flush(), 0);
  }
  ASSERT_EQ(rewrite_header(file), 0);
  close_file(memo);
}

}  // namespace tvor::testing
