// The record conversion on real files in a temporary drive. Outputs are
// checked from the raw file bytes (header, records, scrambling undone here),
// not through the converter's own code path.
#include "datafile/convert/record_convert.h"
#include "datafile/family/family_extensions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "data_file_fixture.h"
#include "datafile/convert/field_mapping.h"
#include "datafile/format/memo_file.h"
#include "datafile/format/owner_key.h"
#include "datafile/format/record_access.h"
#include "datafile/keys/key_build.h"
#include "datafile/plan/plan_pass.h"
#include "datafile/plan/report_tally.h"
#include "platform/coding.h"
#include "platform/host_io.h"

namespace tvor {
namespace {

using Bytes = std::vector<uint8_t>;

// The shape create() gives a file: data length, descriptor lists and header flags. memo_size
// matters only when flags hold FILE_MEMO.
struct Layout {
  uint16_t data_length = 0;
  std::vector<FieldDescriptor> fields;
  std::vector<ArrayDescriptor> arrays;
  std::vector<std::string> pictures;
  uint16_t flags = 0;
  uint16_t memo_size = 0;
  const char* owner = nullptr;  // owner ID for FILE_OWNER layouts
};

// dim is the 1-based number of an entry in the layout's arrays, or 0 for a plain field, as
// element_offsets reads it. digits and places describe a DECIMAL.
FieldDescriptor fd(uint8_t type, const char* name, uint16_t offset, uint16_t length,
                   uint16_t dim = 0, uint8_t digits = 0, uint8_t places = 0) {
  FieldDescriptor f;
  f.field_type = type;
  testing::set_name(f.name, 16, name);
  f.field_offset = offset;
  f.field_length = length;
  f.dim_index = dim;
  f.int_digits = digits;
  f.decimal_places = places;
  return f;
}

// Each ArrayDim is an element count and the byte stride between neighbours in that dimension. {{2,
// 8}, {2, 4}} is 2 rows 8 bytes apart, each of 2 elements 4 bytes apart: 16 bytes. own_dims and
// total_dims both take the count given.
ArrayDescriptor array(std::vector<ArrayDim> dims, uint16_t bytes) {
  ArrayDescriptor a;
  a.own_dims = static_cast<uint16_t>(dims.size());
  a.total_dims = static_cast<uint16_t>(dims.size());
  a.array_bytes = bytes;
  for (size_t i = 0; i < dims.size(); ++i) a.dims[i] = dims[i];
  return a;
}

// A record of `data_length` data bytes with the given prefix.
Bytes record(uint16_t data_length, uint8_t status, uint32_t link = 0) {
  // All data bytes are zero; the prefix carries the status and memo link given.
  Bytes r(RECORD_PREFIX_SIZE + data_length, 0);
  encode_record_prefix({status, link}, r.data());
  return r;
}
// The put helpers count offsets from the start of the data, past the prefix.
void put_long(Bytes& r, size_t at, int32_t v) {
  put_u32(r.data() + RECORD_PREFIX_SIZE + at, static_cast<uint32_t>(v));
}
void put_text(Bytes& r, size_t at, const std::string& s) {
  std::memcpy(r.data() + RECORD_PREFIX_SIZE + at, s.data(), s.size());
}
// A REAL is stored as the host double's bytes.
void put_real(Bytes& r, size_t at, double x) {
  std::memcpy(r.data() + RECORD_PREFIX_SIZE + at, &x, 8);
}

// The output file as it lies on disk, decoded here.
struct Decoded {
  DataFileHeader header;
  std::vector<Bytes> records;  // full records, data unscrambled
};

class RecordConvertTest : public testing::TempDrive {
 protected:
  // Both files are closed before TempDrive removes the drive under them.
  void TearDown() override {
    close_data_file(input);
    close_data_file(output);
    testing::TempDrive::TearDown();
  }

  void create(FileControl& file, const std::string& name, const Layout& layout) {
    make_descriptor_lists(file);
    DataFileHeader& h = file.header;
    // The header is reset, so a second create on the same FileControl inside a test loop starts
    // from defaults.
    h = DataFileHeader{};
    h.file_flags = layout.flags;
    h.record_length = static_cast<uint16_t>(layout.data_length + RECORD_PREFIX_SIZE);
    h.memo_size = layout.memo_size;
    for (const FieldDescriptor& f : layout.fields) ASSERT_EQ(add_field(file, f), 0);
    for (const std::string& p : layout.pictures) ASSERT_EQ(add_picture(file, p), 0);
    for (const ArrayDescriptor& a : layout.arrays) ASSERT_EQ(add_array(file, a), 0);
    h.field_count = static_cast<uint16_t>(layout.fields.size());
    h.picture_count = static_cast<uint16_t>(layout.pictures.size());
    h.array_count = static_cast<uint16_t>(layout.arrays.size());
    // The owner key is derived from the owner text. decode() and memo_text derive it the same way
    // to undo the scrambling.
    if (layout.owner) file.owner_key = make_owner_key(layout.owner);
    file.name = name;
    file.handle.reset(create_file(name, 0));
    ASSERT_NE(file.handle.get(), NO_FILE);
    ASSERT_EQ(write_header_and_descriptors(file), 0);
    if (layout.flags & FILE_MEMO) {
      // The memo file sits beside the data file under a .MEM name. It is opened read-write because
      // fill_input writes memo chains into it.
      std::string memo_name = family_name(name, ".MEM");
      ASSERT_EQ(create_memo_file(memo_name), 0);
      file.memo_handle.reset(open_file(memo_name, OPEN_READ_WRITE));
      ASSERT_NE(file.memo_handle.get(), NO_FILE);
      encode_memo_header(MemoHeader{}, file.memo_header);
    }
  }

  // Writes the input records; a non-empty memo text is stored for a live record.
  void fill_input(std::vector<Bytes> records, const std::vector<std::string>& memos = {}) {
    // The input's own flag and owner key go to write_memo_text, so memo text is stored as the file
    // declares.
    const bool encrypted = input.header.file_flags & FILE_ENCRYPT;
    for (uint32_t n = 1; n <= records.size(); ++n) {
      Bytes& r = records[n - 1];
      if (n <= memos.size() && !memos[n - 1].empty()) {
        std::string text = memos[n - 1];
        // Padded with blanks to the memo size; memo_text strips them again when reading.
        text.resize(input.header.memo_size, ' ');
        uint32_t link = 0;
        ASSERT_EQ(write_memo_text(input.memo_handle.get(), input.memo_header, encrypted,
                                  input.owner_key, reinterpret_cast<const uint8_t*>(text.data()),
                                  static_cast<uint32_t>(text.size()), link),
                  0);
        // The returned link goes into prefix bytes 1 to 4, after the status byte.
        put_u32(r.data() + 1, link);
      }
      ASSERT_EQ(write_record(input, n, r.data()), 0);
    }
    // record_count is set only after the records are written, and the header is then rewritten, so
    // the file claims exactly what it holds.
    input.header.record_count = static_cast<uint32_t>(records.size());
    ASSERT_EQ(rewrite_header(input), 0);
  }

  // sources[i] numbers the input field, from 1, that feeds output field i + 1. A 0 leaves that
  // output field cleared.
  void map(std::vector<uint16_t> sources) {
    make_field_mapping(mapping);
    for (size_t i = 0; i < sources.size(); ++i) {
      FieldMappingEntry e;
      e.output_field = static_cast<uint16_t>(i + 1);
      e.input_field = sources[i];
      ASSERT_EQ(append_mapping_entry(mapping, e), 0);
    }
  }

  // Decodes straight from the bytes on disk. The flags at header offset 2 are read before
  // unscrambling because bytes 0 to 3 stay plain; only the rest of the header is scrambled under
  // FILE_OWNER.
  Decoded decode(const std::string& name, const char* owner) {
    Bytes file = bytes_of(name);
    Decoded d;
    // A file shorter than a header gives a default header and no records.
    if (file.size() < HEADER_SIZE) return d;
    uint16_t key = owner ? make_owner_key(owner) : 0;
    Bytes h(file.begin(), file.begin() + HEADER_SIZE);
    if (get_u16(h.data() + 2) & FILE_OWNER) scramble(key, h.data() + 4, HEADER_SIZE - 4);
    d.header = decode_header(h.data());
    // Steps through whole records from data_offset; a partial record at the end is not decoded.
    for (uint64_t at = d.header.data_offset; at + d.header.record_length <= file.size();
         at += d.header.record_length) {
      Bytes r(file.begin() + static_cast<std::ptrdiff_t>(at),
              file.begin() + static_cast<std::ptrdiff_t>(at + d.header.record_length));
      // Only the bytes after the 5-byte prefix are scrambled, so status and link are read as they
      // lie.
      if (d.header.file_flags & FILE_ENCRYPT) scramble(key, r.data() + 5, r.size() - 5);
      d.records.push_back(r);
    }
    return d;
  }

  // Reads size bytes of the memo chain at link. A failed read gives "<unreadable>", and the
  // trailing blanks of the fixed-size text are dropped.
  std::string memo_text(FileHandle memo, uint32_t link, uint16_t size, bool encrypted,
                        uint16_t key) {
    std::string text(size, '?');
    if (read_memo_text(memo, link, encrypted, key, reinterpret_cast<uint8_t*>(text.data()), size) !=
        0)
      return "<unreadable>";
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }

  // input and output are reused across loop cases, so each pass closes them before create is
  // called again.
  FileControl input;
  FileControl output;
  FixedList mapping;
};

// Every kind of field change through a mapping: new, reordered, type changes,
// an array growing from 3 to 5 elements, a 2x2 array into 3x3, and bytes no
// field covers, which must be zero in every record.
TEST_F(RecordConvertTest, FieldsFollowTheMapping) {
  // Input bytes: ID 0-3, AMT text 4-8, R REAL 9-16, SC three LONGs 17-28, P DECIMAL 29-31, GONE
  // 32-39, M 2x2 LONGs 40-55.
  Layout in;
  in.data_length = 56;
  in.fields = {fd(FT_LONG, "ID", 0, 4),
               fd(FT_STRING, "AMT", 4, 5),
               fd(FT_REAL, "R", 9, 8),
               fd(FT_LONG, "SC", 17, 4, 1),
               fd(FT_DECIMAL, "P", 29, 3, 0, 3, 2),
               fd(FT_STRING, "GONE", 32, 8),
               fd(FT_LONG, "M", 40, 4, 2)};
  in.arrays = {array({{3, 4}}, 12), array({{2, 8}, {2, 4}}, 16)};
  Layout out;
  out.data_length = 72;
  // Output bytes: NEWF text 0-5, AMT 6-9 before ID 10-13, SC five SHORTs 14-23, P DECIMAL 24-25, R
  // as text 26-33, M 3x3 LONGs 36-71. Bytes 34 and 35 belong to no field.
  out.fields = {fd(FT_STRING, "NEWF", 0, 6),
                fd(FT_LONG, "AMT", 6, 4),
                fd(FT_LONG, "ID", 10, 4),
                fd(FT_SHORT, "SC", 14, 2, 1),
                fd(FT_DECIMAL, "P", 24, 2, 0, 2, 1),
                fd(FT_STRING, "R", 26, 8),
                fd(FT_LONG, "M", 36, 4, 2)};
  out.arrays = {array({{5, 2}}, 10), array({{3, 12}, {3, 4}}, 36)};
  create(input, "IN.DAT", in);
  create(output, "OUT.DAT", out);

  struct Row {
    const char* amount;
    double real;
    int32_t third_score;
    int16_t expect_third;
    int32_t expect_amount;
    const char* expect_real;
  };
  // "12.50" becomes LONG 12 and "ABC  " becomes 0. LONG 70000 as a SHORT keeps its low 16 bits:
  // 70000 - 65536 = 4464. The REALs become left-aligned text padded to 8 bytes.
  const Row rows[] = {{"12.50", 1234.5, 70000, 4464, 12, "1234.5  "},
                      {"ABC  ", 2.7, -1, -1, 0, "2.7     "},
                      {"70000", -0.5, 5, 5, 70000, "-0.5    "}};
  std::vector<Bytes> records;
  for (uint32_t n = 1; n <= 3; ++n) {
    const Row& row = rows[n - 1];
    Bytes r = record(in.data_length, RECORD_LIVE);
    // 0xA5 goes into every data byte, GONE's included. The zero output bytes 34 and 35, and the
    // cleared new elements, show that none of it crosses.
    std::memset(r.data() + 5, 0xA5, in.data_length);  // junk must not leak anywhere
    put_long(r, 0, static_cast<int32_t>(n * 100));
    put_text(r, 4, row.amount);
    put_real(r, 9, row.real);
    put_long(r, 17, static_cast<int32_t>(n));
    put_long(r, 21, static_cast<int32_t>(n + 1));
    put_long(r, 25, row.third_score);
    // P = 123.45, packed as 01 23 45 with 3 integer digits and 2 places.
    put_text(r, 29, "\x01\x23\x45");
    // M[i][j] = 10i + j + 1, giving 1, 2, 11, 12.
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) put_long(r, 40 + 8 * i + 4 * j, 10 * i + j + 1);
    records.push_back(r);
  }
  fill_input(records);
  // NEWF has no source; AMT takes 2, ID takes 1, SC takes 4, P takes 5, R takes 3, M takes 7.
  // GONE, input field 6, feeds nothing.
  map({0, 2, 1, 4, 5, 3, 7});

  RecordConversion run;
  run.flags.records_converted = true;
  ASSERT_EQ(convert_records(input, output, mapping, run), 0);

  Decoded d = decode("OUT.DAT", nullptr);
  ASSERT_EQ(d.records.size(), 3u);
  EXPECT_EQ(d.header.record_count, 3u);
  for (uint32_t n = 1; n <= 3; ++n) {
    const Row& row = rows[n - 1];
    Bytes want = record(out.data_length, RECORD_LIVE);
    // A text field with no source clears to blanks.
    put_text(want, 0, "      ");
    put_long(want, 6, row.expect_amount);
    put_long(want, 10, static_cast<int32_t>(n * 100));
    // The first two SC elements carry over, the third is the cut-down SHORT, and the two new
    // elements are 0.
    const int16_t scores[5] = {static_cast<int16_t>(n), static_cast<int16_t>(n + 1),
                               row.expect_third, 0, 0};
    for (int i = 0; i < 5; ++i)
      put_u16(want.data() + 5 + 14 + 2 * i, static_cast<uint16_t>(scores[i]));
    // P narrowed to 2 integer digits and 1 place: the test expects 02 35, that is 23.5, with the
    // hundreds digit lost and .45 becoming .5.
    put_text(want, 24, "\x02\x35");
    put_text(want, 26, row.expect_real);
    // The 2x2 grid lands row by row in the top-left corner of the 3x3; the five new elements are
    // 0.
    const int32_t grid[9] = {1, 2, 0, 11, 12, 0, 0, 0, 0};
    for (int i = 0; i < 9; ++i) put_long(want, 36 + 4 * i, grid[i]);
    EXPECT_EQ(d.records[n - 1], want) << "record " << n;
  }
}

// Deleted records 3 and 7 of 10 keep their numbers and are chained again;
// status bits other than "deleted" are dropped; old links are not carried.
TEST_F(RecordConvertTest, DeletedRecordsAreRechained) {
  for (bool converted : {false, true}) {
    SCOPED_TRACE(converted ? "converted" : "copied");
    Layout l;
    l.data_length = 8;
    l.fields = {fd(FT_LONG, "A", 0, 4), fd(FT_LONG, "B", 4, 4)};
    // Each pass uses its own file names, because the files from the earlier pass are closed but
    // not removed.
    create(input, converted ? "IN1.DAT" : "IN2.DAT", l);
    create(output, converted ? "OUT1.DAT" : "OUT2.DAT", l);
    std::vector<Bytes> records;
    for (uint32_t n = 1; n <= 10; ++n) {
      bool deleted = n == 3 || n == 7;
      // Deleted records carry status 0x13 and record 5 carries 0x03. Every record carries link 999
      // + n, and no such link may reach the output.
      Bytes r = record(l.data_length, deleted ? 0x13 : (n == 5 ? 0x03 : RECORD_LIVE), 999 + n);
      put_long(r, 0, static_cast<int32_t>(n));
      records.push_back(r);
    }
    fill_input(records);
    map({1, 2});
    RecordConversion run;
    run.flags.records_converted = converted;
    ASSERT_EQ(convert_records(input, output, mapping, run), 0);

    Decoded d = decode(output.name, nullptr);
    ASSERT_EQ(d.records.size(), 10u);
    EXPECT_EQ(d.header.record_count, 10u);
    // The chain starts at the highest deleted record: 7 links to 3, and 3 ends it with 0.
    EXPECT_EQ(d.header.deleted_count, 2u);
    EXPECT_EQ(d.header.deleted_head, 7u);
    EXPECT_EQ(d.header.first_live, 1u);
    EXPECT_EQ(d.header.last_live, 10u);
    for (uint32_t n = 1; n <= 10; ++n) {
      const Bytes& r = d.records[n - 1];
      uint32_t want_link = n == 7 ? 3 : 0;
      EXPECT_EQ(r[0], (n == 3 || n == 7) ? RECORD_DELETED : RECORD_LIVE) << n;
      EXPECT_EQ(get_u32(r.data() + 1), want_link) << n;
      EXPECT_EQ(get_u32(r.data() + 5), n) << "deleted records keep their data, " << n;
    }
    close_data_file(input);
    close_data_file(output);
  }
}

// Scrambled in and out with different owner keys, through the copy path and
// the field path: the output decodes with its own key to the input's data.
TEST_F(RecordConvertTest, ScramblingFollowsEachFilesOwnerKey) {
  struct Case {
    const char* name;
    const char* in_owner;
    const char* out_owner;
    bool converted;
  };
  const Case cases[] = {
      {"plain to scrambled", nullptr, "NEWKEY", false},
      {"scrambled to plain", "OLDKEY", nullptr, false},
      {"key changed", "OLDKEY", "NEWKEY", false},
      {"key changed, fields converted", "OLDKEY", "NEWKEY", true},
      {"odd record data keeps its last byte plain", "OLDKEY", "NEWKEY", false},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The odd case is found by "odd" in its name. Its 13-byte data leaves one byte outside the
    // scrambled pairs.
    const bool odd = std::string(c.name).find("odd") != std::string::npos;
    Layout in;
    in.data_length = odd ? 13 : 12;
    in.fields = {fd(FT_LONG, "A", 0, 4),
                 fd(FT_STRING, "S", 4, static_cast<uint16_t>(in.data_length - 4))};
    // out is copied before the owners are set, so both files share their fields and differ only in
    // owner and flags.
    Layout out = in;
    in.owner = c.in_owner;
    in.flags = c.in_owner ? FILE_OWNER | FILE_ENCRYPT : 0;
    out.owner = c.out_owner;
    out.flags = c.out_owner ? FILE_OWNER | FILE_ENCRYPT : 0;
    // A number suffix gives each case fresh files.
    std::string suffix = std::to_string(++i);
    create(input, "IN" + suffix + ".DAT", in);
    create(output, "OUT" + suffix + ".DAT", out);
    std::vector<Bytes> records;
    for (uint32_t n = 1; n <= 4; ++n) {
      Bytes r = record(in.data_length, RECORD_LIVE);
      put_long(r, 0, static_cast<int32_t>(n * 1000 + 7));
      put_text(r, 4, std::string(in.data_length - 4, static_cast<char>('a' + n)));
      records.push_back(r);
    }
    fill_input(records);
    map({1, 2});
    RecordConversion run;
    run.flags.records_converted = c.converted;
    run.flags.key_changed = true;
    ASSERT_EQ(convert_records(input, output, mapping, run), 0);
    // Decoded under the output's own owner key (none when plain), each record must equal the plain
    // input record byte for byte, prefix included.
    Decoded d = decode(output.name, c.out_owner);
    ASSERT_EQ(d.records.size(), 4u);
    for (uint32_t n = 1; n <= 4; ++n) EXPECT_EQ(d.records[n - 1], records[n - 1]) << n;
    close_data_file(input);
    close_data_file(output);
  }
}

// A helper thread converting part of every block: the output file is the
// very bytes of a conversion on one thread, deleted records rechained the
// same, across blocks and with both files scrambled.
TEST_F(RecordConvertTest, AHelperThreadChangesNoByte) {
  Layout in;
  in.data_length = 24;
  in.fields = {fd(FT_LONG, "A", 0, 4), fd(FT_REAL, "R", 4, 8), fd(FT_STRING, "S", 12, 12)};
  in.owner = "OLDKEY";
  in.flags = FILE_OWNER | FILE_ENCRYPT;
  Layout out;
  out.data_length = 26;
  // Every mapped field changes type: LONG to text, REAL to DECIMAL with 9 digits and 2 places,
  // text to LONG. N has no source.
  out.fields = {fd(FT_STRING, "A", 0, 12), fd(FT_DECIMAL, "R", 12, 6, 0, 9, 2),
                fd(FT_LONG, "S", 18, 4), fd(FT_SHORT, "N", 22, 2)};
  out.owner = "NEWKEY";
  out.flags = FILE_OWNER | FILE_ENCRYPT;
  create(input, "IN.DAT", in);
  std::vector<Bytes> records;
  const uint32_t count = 70000;  // several blocks of many chunks
  for (uint32_t n = 1; n <= count; ++n) {
    // Every 97th record is deleted, so the deleted chain runs across block boundaries.
    Bytes r = record(in.data_length, n % 97 == 0 ? RECORD_DELETED : RECORD_LIVE);
    put_long(r, 0, static_cast<int32_t>(n * 7919));
    put_real(r, 4, n * 0.37 - 5000.0);
    put_text(r, 12, std::to_string(n % 5000) + " ");
    records.push_back(r);
  }
  fill_input(records);
  map({1, 2, 3, 0});
  Bytes alone;
  // Runs alone first, then shared. The output is created afresh under a new name each time and
  // closed before its bytes are read.
  for (bool share : {false, true}) {
    SCOPED_TRACE(share);
    const std::string name = share ? "SHARED.DAT" : "ALONE.DAT";
    create(output, name, out);
    RecordConversion run;
    run.flags.records_converted = true;
    run.flags.key_changed = true;
    run.share_conversion = share;
    ASSERT_EQ(convert_records(input, output, mapping, run), 0);
    close_data_file(output);
    if (!share) {
      alone = bytes_of(name);
      // The reference must exceed 70000 records of 31 bytes (26 data plus the 5-byte prefix), so a
      // cut-short file cannot serve as the reference.
      ASSERT_GT(alone.size(), size_t{count} * 31);
    } else {
      EXPECT_TRUE(bytes_of(name) == alone);
    }
  }
}

// The plan's pass shares the work the same way: its counts and examples
// must be those of a pass on one thread.
TEST_F(RecordConvertTest, APlanSharedWithAHelperCountsTheSame) {
  Layout in;
  in.data_length = 16;
  in.fields = {fd(FT_LONG, "A", 0, 4), fd(FT_REAL, "R", 4, 8), fd(FT_LONG, "GONE", 12, 4)};
  Layout out;
  out.data_length = 6;
  out.fields = {fd(FT_SHORT, "A", 0, 2), fd(FT_LONG, "R", 2, 4)};
  create(input, "IN.DAT", in);
  create(output, "OUT.DAT", out);
  std::vector<Bytes> records;
  for (uint32_t n = 1; n <= 150000; ++n) {  // several blocks of many chunks
    Bytes r = record(in.data_length, n % 101 == 0 ? RECORD_DELETED : RECORD_LIVE);
    // A is mostly n % 300, but every 89th record holds n * 1000, too large for a SHORT. R is whole
    // except on every 53rd record, which carries .5. GONE is non-zero only when n % 401 == 7.
    put_long(r, 0, n % 89 == 0 ? static_cast<int32_t>(n) * 1000 : static_cast<int32_t>(n % 300));
    put_real(r, 4, n % 53 == 0 ? n + 0.5 : static_cast<double>(n));
    put_long(r, 12, n % 401 == 7 ? static_cast<int32_t>(n) : 0);
    records.push_back(r);
  }
  fill_input(records);
  map({1, 2});
  // counts[0] comes from a pass on one thread, counts[1] from a pass shared with a helper.
  PlanCounts counts[2];
  for (int share = 0; share < 2; ++share) {
    PlanPass pass;
    pass.flags.records_converted = true;
    pass.share_work = share == 1;
    ASSERT_EQ(plan_conversion(input, output, mapping, pass, counts[share]), 0);
  }
  const ChangeCounts& alone = counts[0].changes;
  const ChangeCounts& shared = counts[1].changes;
  EXPECT_EQ(shared.live_records, alone.live_records);
  EXPECT_EQ(shared.deleted_records, alone.deleted_records);
  ASSERT_EQ(shared.fields.size(), alone.fields.size());
  for (size_t f = 0; f < alone.fields.size(); ++f) {
    SCOPED_TRACE(f);
    // Over 100 changed values in each field, so the equality cannot rest on both passes counting
    // nothing.
    EXPECT_GT(alone.fields[f].changed, 100u);
    EXPECT_EQ(shared.fields[f].changed, alone.fields[f].changed);
    // Examples are compared by record number in order, so the shared pass must pick the same first
    // records.
    ASSERT_EQ(shared.fields[f].examples.size(), alone.fields[f].examples.size());
    for (size_t i = 0; i < alone.fields[f].examples.size(); ++i)
      EXPECT_EQ(shared.fields[f].examples[i].record, alone.fields[f].examples[i].record);
  }
  // GONE is the only input field no output field takes.
  ASSERT_EQ(shared.dropped.size(), 1u);
  EXPECT_EQ(shared.dropped[0].with_value, alone.dropped[0].with_value);
}

// The plan's pass asks after every block whether to go on (the mapping
// screen's Esc), and ends at the first yes without counting the rest.
TEST_F(RecordConvertTest, APlanStopsAfterTheBlockItWasToldTo) {
  Layout in;
  in.data_length = 16;
  in.fields = {fd(FT_LONG, "A", 0, 4), fd(FT_REAL, "R", 4, 8), fd(FT_LONG, "B", 12, 4)};
  Layout out;
  out.data_length = 8;
  out.fields = {fd(FT_SHORT, "A", 0, 2), fd(FT_LONG, "R", 2, 4), fd(FT_SHORT, "B", 6, 2)};
  create(input, "IN.DAT", in);
  create(output, "OUT.DAT", out);
  // Every record is live and all zero: only the block count matters here.
  std::vector<Bytes> records(150000, record(in.data_length, RECORD_LIVE));  // several blocks
  fill_input(records);
  map({1, 2, 3});
  for (const bool share : {false, true}) {
    SCOPED_TRACE(share);
    PlanPass pass;
    pass.flags.records_converted = true;
    pass.share_work = share;
    int asked = 0;
    uint32_t last_record = 0;
    // stop answers yes on its second call, so the pass ends after two blocks.
    pass.stop = [&asked] { return ++asked == 2; };
    pass.progress = [&last_record](uint32_t record) { last_record = record; };
    PlanCounts counts;
    EXPECT_EQ(plan_conversion(input, output, mapping, pass, counts), PLAN_STOPPED);
    EXPECT_EQ(asked, 2);
    EXPECT_GT(last_record, 0u);
    EXPECT_LT(last_record, 150000u) << "the records after the stop are not read";
    // With stop never true, the same pass object runs to the end and reports the last record.
    pass.stop = [] { return false; };
    EXPECT_EQ(plan_conversion(input, output, mapping, pass, counts), PLAN_DONE);
    EXPECT_EQ(last_record, 150000u);
  }
}

// A run with a report counts during the conversion (both threads) and the
// key build what a plan counts by reading the input: the same values, the
// same first examples, the same duplicate groups of a key without DUP, the
// same space.
TEST_F(RecordConvertTest, ARunWithAReportCountsWhatItsPlanCounts) {
  Layout in;
  in.data_length = 16;
  in.fields = {fd(FT_LONG, "A", 0, 4), fd(FT_REAL, "R", 4, 8), fd(FT_LONG, "GONE", 12, 4)};
  Layout out;
  out.data_length = 6;
  out.fields = {fd(FT_SHORT, "A", 0, 2), fd(FT_LONG, "R", 2, 4)};
  create(input, "IN.DAT", in);
  create(output, "OUT.DAT", out);
  // The key is on output field A, a SHORT at offset 0. A repeats as n % 300, so without DUP there
  // are duplicate groups to count.
  KeyDescriptor key;
  key.key_flags = KEY_NOT_OPT;  // no DUP: the values of A repeat
  key.key_length = 2;
  ASSERT_EQ(add_key(output, key, {{FT_SHORT, 1, 0, 2}}), 0);
  // key_count is set by hand after add_key.
  output.header.key_count = 1;
  std::vector<Bytes> records;
  // The same value pattern as the shared-plan test, over 30000 records.
  for (uint32_t n = 1; n <= 30000; ++n) {
    Bytes r = record(in.data_length, n % 101 == 0 ? RECORD_DELETED : RECORD_LIVE);
    put_long(r, 0, n % 89 == 0 ? static_cast<int32_t>(n) * 1000 : static_cast<int32_t>(n % 300));
    put_real(r, 4, n % 53 == 0 ? n + 0.5 : static_cast<double>(n));
    put_long(r, 12, n % 401 == 7 ? static_cast<int32_t>(n) : 0);
    records.push_back(r);
  }
  fill_input(records);
  map({1, 2});
  LayoutFlags flags;
  flags.records_converted = true;
  PlanPass pass;
  pass.flags = flags;
  pass.share_work = true;
  PlanCounts planned;
  // The plan counts by reading the input, shared with a helper.
  ASSERT_EQ(plan_conversion(input, output, mapping, pass, planned), 0);

  // The tally is fed during convert_records through run.counter and during build_key_files through
  // settings.key_counts. counts() then gives it in the plan's shape for the records written.
  ReportTally tally(input, output, mapping, flags);
  RecordConversion run;
  run.flags = flags;
  run.counter = &tally;
  run.share_conversion = true;
  ASSERT_EQ(convert_records(input, output, mapping, run), CONVERT_DONE);
  DuplicateReport report;
  KeyBuildSettings settings;
  settings.key_counts = &tally.key_counts();
  ASSERT_EQ(build_key_files(output, report, settings), 0);
  const PlanCounts counted = tally.counts(output.header.record_count);

  EXPECT_EQ(counted.records, planned.records);
  EXPECT_EQ(counted.changes.live_records, planned.changes.live_records);
  EXPECT_EQ(counted.changes.deleted_records, planned.changes.deleted_records);
  ASSERT_EQ(counted.changes.fields.size(), planned.changes.fields.size());
  for (size_t f = 0; f < planned.changes.fields.size(); ++f) {
    SCOPED_TRACE(f);
    const FieldChangeCount& a = planned.changes.fields[f];
    const FieldChangeCount& b = counted.changes.fields[f];
    EXPECT_GT(a.changed, 100u);
    EXPECT_EQ(b.changed, a.changed);
    ASSERT_EQ(b.examples.size(), a.examples.size());
    for (size_t i = 0; i < a.examples.size(); ++i) {
      EXPECT_EQ(b.examples[i].record, a.examples[i].record);
      EXPECT_EQ(b.examples[i].old_value, a.examples[i].old_value);
      EXPECT_EQ(b.examples[i].new_value, a.examples[i].new_value);
    }
  }
  ASSERT_EQ(counted.changes.dropped.size(), 1u);
  EXPECT_EQ(counted.changes.dropped[0].with_value, planned.changes.dropped[0].with_value);
  ASSERT_EQ(counted.keys.size(), 1u);
  const KeyDuplicateCount& a = planned.keys[0];
  const KeyDuplicateCount& b = counted.keys[0];
  // Over 100 duplicated values, so the group comparison is not empty.
  EXPECT_GT(a.values, 100u);
  EXPECT_EQ(b.entries, a.entries);
  EXPECT_EQ(b.values, a.values);
  EXPECT_EQ(b.records, a.records);
  EXPECT_EQ(b.examples, a.examples);
  EXPECT_EQ(counted.space.total(), planned.space.total());
  EXPECT_EQ(counted.space.key_files, planned.space.key_files);
}

// What a full disk can say was needed, worked out without reading a record,
// is what the plan counts when every record is live and keyed.
TEST_F(RecordConvertTest, TheSpaceEstimateIsThePlansForLiveRecords) {
  Layout in;
  in.data_length = 8;
  in.fields = {fd(FT_LONG, "A", 0, 4), fd(FT_LONG, "B", 4, 4)};
  Layout out;
  out.data_length = 12;
  out.fields = {fd(FT_LONG, "A", 0, 4), fd(FT_STRING, "B", 4, 8)};
  create(input, "IN.DAT", in);
  create(output, "OUT.DAT", out);
  KeyDescriptor key;
  key.key_flags = KEY_NOT_OPT;
  key.key_length = 4;
  // A LONG key on A, whose values 1..count never repeat.
  ASSERT_EQ(add_key(output, key, {{FT_LONG, 1, 0, 4}}), 0);
  output.header.key_count = 1;
  // 0, 1 and 5000 records. The same input file is refilled each time and its header rewritten to
  // the new count.
  for (uint32_t count : {0u, 1u, 5000u}) {
    SCOPED_TRACE(count);
    std::vector<Bytes> records;
    for (uint32_t n = 1; n <= count; ++n) {
      Bytes r = record(in.data_length, RECORD_LIVE);
      put_long(r, 0, static_cast<int32_t>(n));
      records.push_back(r);
    }
    fill_input(records);
    map({1, 2});
    PlanPass pass;
    pass.flags.records_converted = true;
    PlanCounts counts;
    ASSERT_EQ(plan_conversion(input, output, mapping, pass, counts), 0);
    // The estimate is worked from the output layout and the record count alone.
    const SpaceNeed estimate = estimate_space(output, count, 0);
    EXPECT_EQ(estimate.data_file, counts.space.data_file);
    EXPECT_EQ(estimate.key_files, counts.space.key_files);
    // Above zero even with no records: an empty key file still takes space.
    EXPECT_GT(estimate.key_files, 0u);
    // 17 bytes a record: 12 data bytes plus the 5-byte prefix.
    EXPECT_EQ(estimate.data_file, output.header.data_offset + uint64_t{count} * 17);
  }
}

// Memos converted (a smaller memo size), copied, kept by link, unreadable,
// and on deleted records.
TEST_F(RecordConvertTest, MemosAreConvertedCopiedOrKept) {
  struct Case {
    const char* name;
    uint16_t out_memo_size;
    bool converted, copied;
    const char* in_owner;  // FILE_ENCRYPT on both sides when set
    const char* out_owner;
  };
  const Case cases[] = {
      {"converted to a smaller size", 100, true, false, nullptr, nullptr},
      {"copied", 300, false, true, nullptr, nullptr},
      {"kept by link", 300, false, false, nullptr, nullptr},
      {"converted under a new key", 300, true, false, "OLDKEY", "NEWKEY"},
  };
  // 265 characters: cut to 100 by the first case's memo size, kept whole under 300.
  const std::string long_memo = std::string(260, 'x') + " tail";
  // Record 2 has no memo, record 4 is deleted, and record 5's link is replaced below.
  const std::vector<std::string> memos = {"first memo",          "",         long_memo,
                                          "on a deleted record", "bad link", "last"};
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layout in;
    in.data_length = 4;
    in.fields = {fd(FT_LONG, "A", 0, 4)};
    in.flags = FILE_MEMO | (c.in_owner ? FILE_OWNER | FILE_ENCRYPT : 0);
    in.memo_size = 300;
    in.owner = c.in_owner;
    // out starts as a copy of in, then takes its own flags, memo size and owner.
    Layout out = in;
    out.flags = FILE_MEMO | (c.out_owner ? FILE_OWNER | FILE_ENCRYPT : 0);
    out.memo_size = c.out_memo_size;
    out.owner = c.out_owner;
    std::string suffix = std::to_string(++i);
    create(input, "IN" + suffix + ".DAT", in);
    create(output, "OUT" + suffix + ".DAT", out);
    std::vector<Bytes> records;
    for (uint32_t n = 1; n <= memos.size(); ++n)
      records.push_back(record(4, n == 4 ? RECORD_DELETED : RECORD_LIVE));
    fill_input(records, memos);
    // Record 5's memo link points past the end of the memo file.
    Bytes bad = record(4, RECORD_LIVE, 5000);
    ASSERT_EQ(write_record(input, 5, bad.data()), 0);
    // Record 4 is deleted but its link still names a memo chain: not carried.
    Decoded before = decode(input.name, c.in_owner);
    map({1});

    RecordConversion run;
    run.flags.memos_converted = c.converted;
    run.flags.memos_copied = c.copied;
    run.output_memo = output.memo_handle.get();
    ASSERT_EQ(convert_records(input, output, mapping, run), 0);
    EXPECT_EQ(run.memos_handled, 4u);  // records 1, 3, 5, 6
    EXPECT_EQ(run.memos_unreadable, 1u);

    Decoded d = decode(output.name, c.out_owner);
    ASSERT_EQ(d.records.size(), memos.size());
    // When memos are neither converted nor copied, output links point into the input's memo file,
    // so texts are read from it with the input's key.
    const bool writes = c.converted || c.copied;
    FileHandle memo_file = writes ? output.memo_handle.get() : input.memo_handle.get();
    const uint16_t key = writes ? (c.out_owner ? make_owner_key(c.out_owner) : 0)
                                : (c.in_owner ? make_owner_key(c.in_owner) : 0);
    const bool encrypted = writes ? c.out_owner != nullptr : c.in_owner != nullptr;
    for (uint32_t n = 1; n <= memos.size(); ++n) {
      uint32_t link = get_u32(d.records[n - 1].data() + 1);
      // Record 2 never had a memo, 4 is deleted and 5's link cannot be read: each must end with
      // link 0.
      if (n == 2 || n == 4 || n == 5) {
        EXPECT_EQ(link, 0u) << n;
        continue;
      }
      if (!writes) {
        EXPECT_EQ(link, get_u32(before.records[n - 1].data() + 1)) << n;
      }
      // The expected text is cut to the output's memo size; memo_text has already dropped the
      // blanks.
      std::string want = memos[n - 1].substr(0, c.out_memo_size);
      EXPECT_EQ(memo_text(memo_file, link, c.out_memo_size, encrypted, key), want) << n;
    }
    close_data_file(input);
    close_data_file(output);
  }
}

// A full disk or a failing write during the conversion gives -1.
TEST_F(RecordConvertTest, WriteFailuresAreReported) {
  struct Case {
    const char* name;
    int64_t space_left;
    uint64_t fail_write_at;
    bool memos;
  };
  // 3000 bytes of space is less than 300 records of 105 bytes. The cases named for a failing write
  // set space_left to -1 and give a write number instead.
  const Case cases[] = {
      {"disk full in the records", 3000, 0, false}, {"disk full at once", 0, 0, false},
      {"a record block write fails", -1, 1, false}, {"disk full in the memos", 3000, 0, true},
      {"a memo write fails", -1, 2, true},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layout l;
    l.data_length = 100;
    l.fields = {fd(FT_LONG, "A", 0, 4)};
    l.flags = FILE_MEMO;
    l.memo_size = 50;
    std::string suffix = std::to_string(++i);
    create(input, "IN" + suffix + ".DAT", l);
    create(output, "OUT" + suffix + ".DAT", l);
    std::vector<Bytes> records(300, record(100, RECORD_LIVE));
    // In the memo cases every record gets "a memo" and memos are copied, so memo writes happen as
    // well.
    std::vector<std::string> memos(c.memos ? 300 : 0, "a memo");
    fill_input(records, memos);
    map({1});
    RecordConversion run;
    run.flags.records_converted = true;
    run.flags.memos_copied = c.memos;
    run.output_memo = output.memo_handle.get();
    FaultyHostIo faulty;
    faulty.space_left = c.space_left;
    faulty.fail_write_at = c.fail_write_at;
    int result;
    {
      // The faulty IO is in place only around convert_records; the braces end it before the files
      // are closed.
      ScopedHostIo scope(faulty);
      result = convert_records(input, output, mapping, run);
    }
    EXPECT_EQ(result, -1);
    close_data_file(input);
    close_data_file(output);
  }
}

// A file shorter than its header claims converts the records it holds.
TEST_F(RecordConvertTest, ShortInputEndsNormally) {
  Layout l;
  l.data_length = 4;
  l.fields = {fd(FT_LONG, "A", 0, 4)};
  create(input, "IN.DAT", l);
  create(output, "OUT.DAT", l);
  std::vector<Bytes> records;
  for (int n = 1; n <= 6; ++n) {
    records.push_back(record(4, RECORD_LIVE));
    put_long(records.back(), 0, n);
  }
  fill_input(records);
  // Set in the in-memory header only, after six records were written.
  input.header.record_count = 10;
  map({1});
  RecordConversion run;
  std::vector<uint32_t> progress;
  run.flags.key_changed = true;
  // Keeps every progress report; for these six records the test expects a single call, with 1.
  run.progress = [&](uint32_t n) { progress.push_back(n); };
  ASSERT_EQ(convert_records(input, output, mapping, run), 0);
  Decoded d = decode("OUT.DAT", nullptr);
  EXPECT_EQ(d.header.record_count, 6u);
  ASSERT_EQ(d.records.size(), 6u);
  // The sixth record's data starts with LONG 6.
  EXPECT_EQ(get_u32(d.records[5].data() + 5), 6u);
  EXPECT_EQ(progress, std::vector<uint32_t>{1});
}

// Damaged layouts: array descriptors that claim huge element counts, fields
// and DECIMAL extents outside the record. Nothing is read or written outside
// a record (the sanitizer build checks), and the conversion ends.
TEST_F(RecordConvertTest, FieldsOutsideTheRecordAreNotConverted) {
  Layout in;
  in.data_length = 8;
  // A is a LONG whose array claims 65535 elements in each of four dimensions, all with stride 0. S
  // runs from 6 for 10 bytes, past the 8-byte record. D is a 2-byte DECIMAL claiming 9 digits and
  // 9 places, and B overlaps it.
  in.fields = {fd(FT_LONG, "A", 0, 4, 1), fd(FT_STRING, "S", 6, 10),
               fd(FT_DECIMAL, "D", 4, 2, 0, 9, 9), fd(FT_LONG, "B", 4, 4)};
  in.arrays = {array({{65535, 0}, {65535, 0}, {65535, 0}, {65535, 0}}, 4)};
  Layout out;
  out.data_length = 8;
  // In the output, S starts at 2 and also runs past the end. D becomes a LONG fed by the over-long
  // DECIMAL, and B a DECIMAL of the same claimed extent fed by a LONG.
  out.fields = {fd(FT_LONG, "A", 0, 4, 1), fd(FT_STRING, "S", 2, 10), fd(FT_LONG, "D", 4, 4),
                fd(FT_DECIMAL, "B", 4, 2, 0, 9, 9)};
  out.arrays = {array({{65535, 0}, {65535, 0}, {65535, 0}, {65535, 0}}, 4)};
  create(input, "IN.DAT", in);
  create(output, "OUT.DAT", out);
  Bytes r = record(8, RECORD_LIVE);
  put_long(r, 0, 77);
  put_long(r, 4, 5);
  fill_input({r});
  map({1, 2, 3, 4});
  RecordConversion run;
  run.flags.records_converted = true;
  ASSERT_EQ(convert_records(input, output, mapping, run), 0);
  Decoded d = decode("OUT.DAT", nullptr);
  ASSERT_EQ(d.records.size(), 1u);
  Bytes want = record(8, RECORD_LIVE);
  put_long(want, 0, 77);  // D (a DECIMAL reaching past the record) and B stay cleared
  EXPECT_EQ(d.records[0], want);
}

}  // namespace
}  // namespace tvor

namespace tvor {
namespace {

// Array shapes through the record plan alone: LONG elements, the input's
// element k (row-major, from 1) holding k; the expected output elements in
// row-major order, 0 for a cleared one.
TEST(RecordPlan, ArraysConvertElementByElement) {
  struct Case {
    const char* name;
    std::vector<ArrayDim> in_dims;  // empty: a plain field
    std::vector<ArrayDim> out_dims;
    std::vector<int32_t> expected;
  };
  // 3x3 into 2x2 takes input indexes (0,0), (0,1), (1,0), (1,1), which the strides 12 and 4 place
  // at elements 1, 2, 4, 5. 2x2 into 2x3 leaves the third column 0.
  const Case cases[] = {
      {"3 into 5", {{3, 4}}, {{5, 4}}, {1, 2, 3, 0, 0}},
      {"5 into 3", {{5, 4}}, {{3, 4}}, {1, 2, 3}},
      {"3x3 into 2x2", {{3, 12}, {3, 4}}, {{2, 8}, {2, 4}}, {1, 2, 4, 5}},
      {"2x2 into 2x3", {{2, 8}, {2, 4}}, {{2, 12}, {3, 4}}, {1, 2, 0, 3, 4, 0}},
      {"a dimension the input lacks stays cleared", {{3, 4}}, {{2, 8}, {2, 4}}, {0, 0, 0, 0}},
      {"plain into array: the first element", {}, {{3, 4}}, {1, 0, 0}},
      {"array into plain: the first element", {{3, 4}}, {}, {1}},
  };
  for (const Case& c : cases) {
    RecordLayout in, out;
    // One LONG field at offset 0, made an array when dims are given; the record is exactly the
    // size of its elements.
    auto shape = [](RecordLayout& l, const std::vector<ArrayDim>& dims) {
      FieldDescriptor f;
      f.field_type = FT_LONG;
      f.field_length = 4;
      f.field_offset = 0;
      uint32_t elements = 1;
      for (const ArrayDim& d : dims) elements *= d.count;
      if (!dims.empty()) {
        f.dim_index = 1;
        l.arrays.push_back(array(dims, static_cast<uint16_t>(elements * 4)));
      }
      l.fields.push_back(f);
      l.data_length = elements * 4;
    };
    shape(in, c.in_dims);
    shape(out, c.out_dims);
    Bytes in_data(in.data_length);
    // Input element k, counted row-major from 0, holds k + 1.
    for (uint32_t k = 0; k < in.data_length / 4; ++k) put_u32(in_data.data() + 4 * k, k + 1);
    RecordPlan plan;
    build_record_plan(in, out, {1}, plan);
    // Filled with 0xEE, so any output element the plan neither clears nor writes shows up.
    Bytes out_data(out.data_length, 0xEE);
    convert_record_data(plan, in_data.data(), out_data.data());
    std::vector<int32_t> got;
    for (uint32_t k = 0; k < out.data_length / 4; ++k)
      got.push_back(static_cast<int32_t>(get_u32(out_data.data() + 4 * k)));
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

// The rule itself, kept plain: each output field in field order is cleared
// (every element) and then converted into when the mapping names an input
// field. Sound layouts only: no budgets, no bounds beyond the record.
std::vector<uint32_t> element_offsets(const FieldDescriptor& f,
                                      const std::vector<ArrayDescriptor>& arrays,
                                      uint32_t first_limit,
                                      std::vector<std::vector<uint32_t>>* indexes) {
  std::vector<uint32_t> at;
  if (f.dim_index == 0) {
    at.push_back(f.field_offset);
    if (indexes) indexes->push_back({});
    return at;
  }
  const ArrayDescriptor& a = arrays[f.dim_index - 1];
  std::vector<uint32_t> index(a.total_dims, 0);
  auto visit = [&](auto&& self, uint32_t k) -> void {
    if (k == a.total_dims) {
      uint32_t offset = f.field_offset;
      // Example: dims {{3, 12}, {3, 4}} at offset 0 give offsets 0, 4, 8, 12, ..., 32 in row-major
      // order.
      for (uint32_t j = 0; j < k; ++j) offset += index[j] * a.dims[j].stride;
      at.push_back(offset);
      if (indexes) indexes->push_back(index);
      return;
    }
    // Only the first dimension is capped by first_limit; the others run to their own counts.
    const uint32_t limit =
        k == 0 ? std::min<uint32_t>(a.dims[0].count, first_limit) : a.dims[k].count;
    for (index[k] = 0; index[k] < limit; ++index[k]) self(self, k + 1);
  };
  visit(visit, 0);
  return at;
}

Bytes convert_in_field_order(const RecordLayout& in, const RecordLayout& out,
                             const std::vector<uint16_t>& sources, const Bytes& in_data) {
  // The reference rule, in field order, for comparison with the plan.
  Bytes r(out.data_length, 0);
  for (size_t i = 0; i < out.fields.size(); ++i) {
    const FieldDescriptor& o = out.fields[i];
    // Every element is cleared when its field's turn comes. An overlapping field declared later
    // therefore clears over an earlier group's copied text.
    for (uint32_t at : element_offsets(o, out.arrays, UINT32_MAX, nullptr))
      clear_field_value(o, r.data() + at);
    if (i >= sources.size() || sources[i] == 0) continue;
    const FieldDescriptor& f = in.fields[sources[i] - 1];
    FieldConversion c;
    prepare_field_conversion(f, nullptr, o, nullptr, c);
    // When either side is a plain field, only the first elements meet.
    if (o.dim_index == 0 || f.dim_index == 0) {
      convert_value(c, in_data.data() + f.field_offset, r.data() + o.field_offset);
      continue;
    }
    const ArrayDescriptor& ia = in.arrays[f.dim_index - 1];
    std::vector<std::vector<uint32_t>> indexes;
    // Output elements are capped at the input's first-dimension count; the rest stay cleared.
    const std::vector<uint32_t> outs = element_offsets(o, out.arrays, ia.dims[0].count, &indexes);
    for (size_t e = 0; e < outs.size(); ++e) {
      const std::vector<uint32_t>& index = indexes[e];
      bool inside = true;
      uint32_t from = f.field_offset;
      // An index past the input's dimensions, or past its count in a later dimension, has no
      // source element, so that output element stays cleared. Example: 2x2 into 2x3 puts index
      // (0,2) past the count of 2.
      for (uint32_t k = 0; k < index.size(); ++k) {
        if (k >= ia.total_dims || (k > 0 && index[k] >= ia.dims[k].count))
          inside = false;
        else
          from += index[k] * ia.dims[k].stride;
      }
      if (inside) convert_value(c, in_data.data() + from, r.data() + outs[e]);
    }
  }
  return r;
}

std::string text_of(const Bytes& b, size_t at, size_t n) {
  return std::string(reinterpret_cast<const char*>(b.data() + at), n);
}

// Overlapping output fields (a GROUP and its members, nested groups, arrays of
// groups) come out as clearing and converting each field in field order
// gives: a later field's clearing wins over the group's copied text.
TEST(RecordPlan, OverlappingFieldsFollowFieldOrder) {
  struct Case {
    const char* name;
    RecordLayout in, out;
    std::vector<uint16_t> sources;
  };
  // Builds a RecordLayout from a data length, fields and arrays.
  auto layout = [](uint32_t length, std::vector<FieldDescriptor> fields,
                   std::vector<ArrayDescriptor> arrays = {}) {
    RecordLayout l;
    l.data_length = length;
    l.fields = std::move(fields);
    l.arrays = std::move(arrays);
    return l;
  };
  // GROUP ADDR (STREET 10, CITY 8, STATE 2), then PHONE 5.
  const RecordLayout address =
      layout(25, {fd(FT_GROUP, "ADDR", 0, 20), fd(FT_STRING, "STREET", 0, 10),
                  fd(FT_STRING, "CITY", 10, 8), fd(FT_STRING, "STATE", 18, 2),
                  fd(FT_STRING, "PHONE", 20, 5)});
  // GROUP G DIM(3) of (CODE STRING 2, QTY LONG), then TAIL STRING 4.
  const RecordLayout groups = layout(22,
                                     {fd(FT_GROUP, "G", 0, 6, 1), fd(FT_STRING, "CODE", 0, 2, 2),
                                      fd(FT_LONG, "QTY", 2, 4, 3), fd(FT_STRING, "TAIL", 18, 4)},
                                     {array({{3, 6}}, 18), array({{3, 6}}, 6), array({{3, 6}}, 6)});
  // In the last case G is mapped after CODE and QTY, so its copy decides the bytes of the three
  // elements the input has. The fourth element stays cleared.
  const Case cases[] = {
      {"a member replaced by a new one (ZIP)",
       address,
       layout(28, {fd(FT_GROUP, "ADDR", 0, 23), fd(FT_STRING, "STREET", 0, 10),
                   fd(FT_STRING, "CITY", 10, 8), fd(FT_STRING, "ZIP", 18, 5),
                   fd(FT_STRING, "PHONE", 23, 5)}),
       {1, 2, 3, 0, 5}},
      {"a string becomes a group of new members",
       layout(6, {fd(FT_STRING, "NAME", 0, 6)}),
       layout(6, {fd(FT_GROUP, "NAME", 0, 6), fd(FT_STRING, "FIRST", 0, 3),
                  fd(FT_STRING, "LAST", 3, 3)}),
       {1, 0, 0}},
      {"a numeric member inside a copied group clears to zero",
       address,
       layout(25, {fd(FT_GROUP, "ADDR", 0, 20), fd(FT_STRING, "STREET", 0, 10),
                   fd(FT_LONG, "CITY", 10, 4), fd(FT_STRING, "REST", 14, 6),
                   fd(FT_STRING, "PHONE", 20, 5)}),
       {1, 2, 0, 0, 5}},
      {"members resized and dropped, the group not mapped",
       address,
       layout(20, {fd(FT_GROUP, "ADDR", 0, 15), fd(FT_STRING, "STREET", 0, 6),
                   fd(FT_STRING, "CITY", 6, 9), fd(FT_STRING, "PHONE", 15, 5)}),
       {0, 2, 3, 5}},
      {"nested groups",
       address,
       layout(25, {fd(FT_GROUP, "OUTER", 0, 25), fd(FT_GROUP, "ADDR", 0, 20),
                   fd(FT_STRING, "STREET", 0, 10), fd(FT_BYTE, "FLAG", 10, 1),
                   fd(FT_STRING, "CITY", 11, 9), fd(FT_STRING, "PHONE", 20, 5)}),
       {1, 1, 2, 0, 3, 5}},
      {"an array of groups with a new member",
       groups,
       layout(28,
              {fd(FT_GROUP, "G", 0, 8, 1), fd(FT_STRING, "CODE", 0, 2, 2),
               fd(FT_SHORT, "NEW", 2, 2, 3), fd(FT_LONG, "QTY", 4, 4, 4),
               fd(FT_STRING, "TAIL", 24, 4)},
              {array({{3, 8}}, 24), array({{3, 8}}, 8), array({{3, 8}}, 8), array({{3, 8}}, 8)}),
       {1, 2, 0, 3, 4}},
      {"an array of groups grows, the group copied after its members",
       groups,
       layout(32,
              {fd(FT_STRING, "CODE", 0, 2, 1), fd(FT_LONG, "QTY", 2, 4, 2),
               fd(FT_GROUP, "G", 0, 6, 3), fd(FT_STRING, "TAIL", 24, 8)},
              {array({{4, 6}}, 6), array({{4, 6}}, 6), array({{4, 6}}, 24)}),
       {2, 3, 1, 4}},
  };
  for (const Case& c : cases) {
    // Input bytes run 'A', 'B', ... in a cycle, so every copied byte shows where it came from.
    Bytes in_data(c.in.data_length);
    for (size_t k = 0; k < in_data.size(); ++k) in_data[k] = static_cast<uint8_t>('A' + k % 26);
    RecordPlan plan;
    build_record_plan(c.in, c.out, c.sources, plan);
    Bytes got(c.out.data_length, 0xEE);
    convert_record_data(plan, in_data.data(), got.data());
    // Compared with the field-order rule above rather than with fixed bytes.
    EXPECT_EQ(got, convert_in_field_order(c.in, c.out, c.sources, in_data)) << c.name;
  }
  // The two cases by their bytes as well.
  Bytes in_data(25);
  for (size_t k = 0; k < in_data.size(); ++k) in_data[k] = static_cast<uint8_t>('A' + k % 26);
  RecordPlan plan;
  build_record_plan(cases[0].in, cases[0].out, cases[0].sources, plan);
  // Reused for the second case, which writes and checks only its first 6 bytes.
  Bytes got(28);
  convert_record_data(plan, in_data.data(), got.data());
  // A to R come from the group's copy, ZIP is blanked after it, and PHONE takes input bytes 20 to
  // 24.
  EXPECT_EQ(text_of(got, 0, 28), "ABCDEFGHIJKLMNOPQR     UVWXY") << "ZIP is blank";
  build_record_plan(cases[1].in, cases[1].out, cases[1].sources, plan);
  convert_record_data(plan, in_data.data(), got.data());
  EXPECT_EQ(text_of(got, 0, 6), "      ") << "new members are blank";
}
}  // namespace
}  // namespace tvor
