// Byte-exact encoding of the on-disk records, the owner key and scrambling.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "datafile/format/data_file_format.h"
#include "datafile/format/key_file_format.h"
#include "datafile/format/memo_format.h"
#include "datafile/format/owner_key.h"
#include "datafile/keys/key_value.h"

namespace tvor {
namespace {

// Prefilling with 0xEE makes any byte the encoder leaves unwritten show up. Multi-byte fields are
// stored low byte first; for example, record_count 0x01020304 lands at offset 5 as 04 03 02 01.
TEST(DataFileFormat, HeaderFieldsLandAtTheirOffsets) {
  DataFileHeader h;
  h.file_flags = FILE_OWNER | FILE_MEMO;
  h.key_count = 3;
  h.record_count = 0x01020304;
  h.deleted_count = 7;
  h.field_count = 0x1112;
  h.picture_count = 2;
  h.array_count = 1;
  h.record_length = 105;
  h.data_offset = 0xA0B0C0D0;
  h.last_live = 9;
  h.first_live = 1;
  h.deleted_head = 5;
  std::memcpy(h.record_label, "RECORDLABEL!", 12);
  std::memcpy(h.memo_label, "MEMOLABEL   ", 12);
  std::memcpy(h.file_prefix, "CUS", 3);
  std::memcpy(h.record_prefix, "REC", 3);
  h.memo_size = 300;
  h.created_time = 0x11223344;
  h.created_date = 0x55667788;
  h.header_checksum = 0xBEEF;
  uint8_t b[HEADER_SIZE];
  std::memset(b, 0xEE, sizeof b);
  encode_header(h, b);
  struct Case {
    unsigned offset;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {0, {0x43, 0x33}},
      {2, {0x0A, 0x00}},
      {4, {3}},
      {5, {0x04, 0x03, 0x02, 0x01}},
      {9, {7, 0, 0, 0}},
      {13, {0x12, 0x11}},
      {15, {2, 0}},
      {17, {1, 0}},
      {19, {105, 0}},
      {21, {0xD0, 0xC0, 0xB0, 0xA0}},
      {25, {9, 0, 0, 0}},
      {29, {1, 0, 0, 0}},
      {33, {5, 0, 0, 0}},
      {37, {'R', 'E'}},
      {48, {'!'}},
      {49, {'M'}},
      {61, {'C', 'U', 'S', 'R', 'E', 'C'}},
      {67, {0x2C, 0x01}},
      {69, {0, 0, 0, 0, 0, 0}},
      {75, {0x44, 0x33, 0x22, 0x11}},
      {79, {0x88, 0x77, 0x66, 0x55}},
      {83, {0xEF, 0xBE}},
  };
  // The labels are spot-checked at their ends: the 12-byte record label runs from 37 to 48, and
  // the memo label starts at 49. memo_size 300 is 0x012C, stored at 67 as 2C 01.
  for (const Case& c : cases) {
    for (size_t i = 0; i < c.bytes.size(); ++i) {
      EXPECT_EQ(b[c.offset + i], c.bytes[i]) << "offset " << c.offset + i;
    }
  }
  uint8_t again[HEADER_SIZE];
  // Decoding and re-encoding reproduces every byte, including the ones not taken from h.
  encode_header(decode_header(b), again);
  EXPECT_EQ(0, std::memcmp(b, again, HEADER_SIZE));
}

TEST(DataFileFormat, HeaderSumSkipsTheChecksumField) {
  uint8_t b[HEADER_SIZE] = {};
  b[0] = 0xFF;
  // The checksum occupies bytes 83 and 84, and the sum leaves both out: 0xFF + 0x02 = 0x101, with
  // 0x12 and 0x77 ignored.
  b[84] = 0x77;  // checksum field
  b[83] = 0x12;
  b[50] = 0x02;
  EXPECT_EQ(header_byte_sum(b), 0x101);
  std::memset(b, 0xFF, sizeof b);
  // With every byte 0xFF, only bytes 0 to 82 count: 83 * 0xFF.
  EXPECT_EQ(header_byte_sum(b), static_cast<uint16_t>(83 * 0xFF));
}

TEST(DataFileFormat, DescriptorsRoundTripByteExact) {
  FieldDescriptor f;
  f.field_type = FT_DECIMAL;
  std::memcpy(f.name, "CUS:AMOUNT      ", 16);
  f.field_offset = 0x0102;
  f.field_length = 3;
  f.int_digits = 3;
  f.decimal_places = 2;
  f.dim_index = 4;
  f.picture_number = 0x0506;
  uint8_t fb[FIELD_DESCRIPTOR_SIZE];
  encode_field(f, fb);
  // The 27-byte layout: the type (8 for FT_DECIMAL), the 16-byte name, the offset and length as
  // two bytes each, low first, the digits and places as one byte each, then the dim index and
  // picture number as two bytes each.
  const uint8_t expect_f[27] = {8,   'C', 'U', 'S', ':', 'A', 'M', 'O', 'U',
                                'N', 'T', ' ', ' ', ' ', ' ', ' ', ' ', 2,
                                1,   3,   0,   3,   2,   4,   0,   6,   5};
  EXPECT_EQ(0, std::memcmp(fb, expect_f, 27));
  uint8_t again[27];
  encode_field(decode_field(fb), again);
  EXPECT_EQ(0, std::memcmp(fb, again, 27));

  KeyDescriptor k;
  k.part_count = 2;
  std::memcpy(k.label, "BYNAME          ", 16);
  k.key_flags = KEY_DUP | KEY_NOCASE;
  k.key_length = 34;
  uint8_t kb[KEY_DESCRIPTOR_SIZE];
  encode_key(k, kb);
  // The key descriptor is the part count, the 16-byte label, the flags at byte 17 (0x30 for
  // KEY_DUP|KEY_NOCASE) and the key length at byte 18.
  EXPECT_EQ(kb[0], 2);
  EXPECT_EQ(kb[1], 'B');
  EXPECT_EQ(kb[17], 0x30);
  EXPECT_EQ(kb[18], 34);

  KeyPart p{FT_LONG, 0x0203, 0x0405, 4};
  uint8_t pb[KEY_PART_SIZE];
  encode_key_part(p, pb);
  // The key part is the type (1 for FT_LONG), the field number and offset as two bytes each, low
  // first, and the length.
  const uint8_t expect_p[6] = {1, 3, 2, 5, 4, 4};
  EXPECT_EQ(0, std::memcmp(pb, expect_p, 6));
  KeyPart q = decode_key_part(pb);
  EXPECT_EQ(q.field_number, 0x0203);
  EXPECT_EQ(q.field_offset, 0x0405);
}

TEST(DataFileFormat, ArrayDescriptorSizeFollowsItsDimensions) {
  ArrayDescriptor a;
  a.own_dims = 1;
  a.total_dims = 2;
  a.array_bytes = 40;
  a.dims[0] = {3, 40};
  a.dims[1] = {10, 4};
  uint8_t b[6 + 16];
  encode_array(a, b);
  // A 6-byte fixed part (own dims, total dims, array bytes) is followed by 4 bytes for each
  // dimension, so 2 dimensions take 14 bytes.
  const uint8_t expect[14] = {1, 0, 2, 0, 40, 0, 3, 0, 40, 0, 10, 0, 4, 0};
  EXPECT_EQ(0, std::memcmp(b, expect, 14));
  ArrayDescriptor d;
  ASSERT_TRUE(decode_array(b, 14, d));
  EXPECT_EQ(d.dims[1].count, 10);
  struct Case {
    uint16_t total_dims;
    uint32_t size;
    bool ok;
  } cases[] = {{0, 6, false}, {1, 10, true}, {4, 22, true}, {5, 26, false}, {2, 10, false}};
  for (const Case& c : cases) {
    uint8_t buf[32] = {};
    buf[2] = static_cast<uint8_t>(c.total_dims);
    EXPECT_EQ(decode_array(buf, c.size, d), c.ok) << "dims " << c.total_dims << " size " << c.size;
  }
}

TEST(DataFileFormat, KeyFileExtensionsAreBase36) {
  struct Case {
    unsigned n;
    const char* ext;
  } cases[] = {{1, "K01"}, {9, "K09"}, {10, "K0A"}, {35, "K0Z"}, {36, "K10"}, {255, "K73"}};
  // The two digits after K count in base 36: 36 gives "10", and 255 = 7 * 36 + 3 gives "73".
  for (const Case& c : cases) EXPECT_EQ(key_file_extension(c.n), c.ext) << c.n;
}

TEST(OwnerKey, AddsWholeWordsToTheSeed) {
  // Clearing the variable first makes the default seed 0x5A3C apply. Each pair of characters is
  // added as a low-byte-first word, so "AB" adds 0x4241, with the sum kept to 16 bits.
  unsetenv("TVOR_OWNER_SEED");
  struct Case {
    const char* id;
    uint16_t key;
  } cases[] = {
      {"", 0x5A3C},
      {"A", 0x5A3C},  // odd last character ignored
      {"AB", static_cast<uint16_t>(0x5A3C + 0x4241)},
      {"AB  ", static_cast<uint16_t>(0x5A3C + 0x4241)},  // trailing blanks removed
      {"ab", static_cast<uint16_t>(0x5A3C + 0x6261)},    // case kept
      {"\xFF\xFF\xFF\xFF", static_cast<uint16_t>(0x5A3C + 0xFFFF + 0xFFFF)},  // carries dropped
  };
  for (const Case& c : cases) EXPECT_EQ(make_owner_key(c.id), c.key) << '"' << c.id << '"';
  // A seed value that parses as a number replaces the default; "junk" falls back to 0x5A3C. The
  // variable is unset afterward so other tests see the default.
  setenv("TVOR_OWNER_SEED", "0x1234", 1);
  EXPECT_EQ(make_owner_key(""), 0x1234);
  setenv("TVOR_OWNER_SEED", "junk", 1);
  EXPECT_EQ(make_owner_key(""), 0x5A3C);
  unsetenv("TVOR_OWNER_SEED");
}

TEST(OwnerKey, ScrambleLeavesTheOddLastBytePlain) {
  std::vector<uint8_t> d(27, 0);
  // Zero words come out as the key, low byte first (0x5A, 0xA5). All 13 whole words change, and
  // the 27th byte is left plain.
  scramble(0xA55A, d.data(), d.size());
  int changed = 0;
  for (uint8_t c : d) changed += c != 0;
  EXPECT_EQ(changed, 26);
  EXPECT_EQ(d[0], 0x5A);
  EXPECT_EQ(d[1], 0xA5);
  EXPECT_EQ(d[26], 0);
  // A second pass with the same key restores all zeros.
  scramble(0xA55A, d.data(), d.size());
  EXPECT_EQ(d, std::vector<uint8_t>(27, 0));
}

TEST(MemoFormat, HeaderAndBlockPlaces) {
  uint8_t b[MEMO_HEADER_SIZE];
  encode_memo_header({MEMO_SIGNATURE, 0x01020304}, b);
  // The memo header is two signature bytes followed by free_head, stored low byte first.
  const uint8_t expect[6] = {0x4D, 0x33, 4, 3, 2, 1};
  EXPECT_EQ(0, std::memcmp(b, expect, 6));
  EXPECT_EQ(decode_memo_header(b).free_head, 0x01020304u);
  // Block 1 starts right after the 6-byte header, and block 3 starts 512 bytes later.
  EXPECT_EQ(memo_block_offset(1), 6u);
  EXPECT_EQ(memo_block_offset(3), 6u + 512u);
}

TEST(KeyFileFormat, LevelsAndPageSizes) {
  EXPECT_EQ(key_entries_per_page(key_entry_size(4)), 62u);
  struct Case {
    uint32_t entries, k;
    std::vector<uint32_t> levels;
  } cases[] = {
      {0, 62, {1}},
      {62, 62, {1}},
      {63, 62, {1, 2}},
      {62 * 62, 62, {1, 62}},
      {62 * 62 + 1, 62, {1, 2, 63}},
      {5, 1, {}},
  };
  // Page counts per level, root first. Up to 62 entries fit one page. 62 * 62 + 1 entries need 63
  // leaves, 2 pages above them, and a root. A fanout of 1 gives no plan at all.
  for (const Case& c : cases) EXPECT_EQ(plan_key_levels(c.entries, c.k), c.levels) << c.entries;
  KeyFileHeader h;
  h.entry_count = 63;
  h.tree_pages = 3;
  h.last_leaf_page = 3;
  h.last_record = 17;
  h.first_record = 2;
  h.key_flags = KEY_NOT_OPT;
  h.entries_per_page = 62;
  h.part_count = 1;
  h.entry_size = 8;
  h.levels = 2;
  uint8_t page[KEY_PAGE_SIZE];
  encode_key_file_header(h, page);
  // Byte 0 is written as 1 by the encoder itself. The entry count sits at 4, the flags at 28,
  // entries per page at 29, the entry size at 31 and the levels at 33.
  EXPECT_EQ(page[0], 1);
  EXPECT_EQ(page[4], 63);
  EXPECT_EQ(page[28], KEY_NOT_OPT);
  EXPECT_EQ(page[29], 62);
  EXPECT_EQ(page[31], 8);
  EXPECT_EQ(page[33], 2);
  // Everything from byte 35 to the end of the 512-byte page is zero.
  for (unsigned i = 35; i < KEY_PAGE_SIZE; ++i) ASSERT_EQ(page[i], 0) << i;
  KeyFileHeader d = decode_key_file_header(page);
  EXPECT_EQ(d.first_record, 2u);
  EXPECT_EQ(d.levels, 2);
}

TEST(KeyValue, ByteOrderFollowsValueOrder) {
  // Builds a single-part key spanning the whole field at offset 0, so each key value depends only
  // on the field bytes.
  auto value_of = [](uint8_t type, const std::vector<uint8_t>& field) {
    KeyDescriptor k;
    k.part_count = 1;
    k.key_length = static_cast<uint8_t>(field.size());
    KeyPart p{type, 1, 0, static_cast<uint8_t>(field.size())};
    return make_key_value(k, &p, field.data(), static_cast<uint32_t>(field.size()), {});
  };
  auto long_bytes = [](int32_t v) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
  };
  auto real_bytes = [](double v) {
    std::vector<uint8_t> b(8);
    std::memcpy(b.data(), &v, 8);
    return b;
  };
  struct Case {
    const char* what;
    uint8_t type;
    std::vector<std::vector<uint8_t>> ascending;
  } cases[] = {
      {"long",
       FT_LONG,
       {long_bytes(-70000), long_bytes(-1), long_bytes(0), long_bytes(1), long_bytes(70000)}},
      {"short", FT_SHORT, {{0x00, 0x80}, {0xFF, 0xFF}, {0, 0}, {1, 0}, {0xFF, 0x7F}}},
      {"real", FT_REAL, {real_bytes(-2.5), real_bytes(-1.0), real_bytes(0.0), real_bytes(3.0)}},
      // DECIMAL(3,2): -123.45, -0.01, 0, 0.01, 123.45
      {"decimal",
       FT_DECIMAL,
       {{0x81, 0x23, 0x45}, {0x80, 0x00, 0x01}, {0, 0, 0}, {0, 0, 1}, {0x01, 0x23, 0x45}}},
      {"string", FT_STRING, {{'A', 'B'}, {'A', 'C'}, {'B', ' '}}},
  };
  for (const Case& c : cases) {
    // Each key value must compare as strictly less than the next, so a byte comparison of key
    // values follows numeric order across the sign.
    for (size_t i = 1; i < c.ascending.size(); ++i) {
      EXPECT_LT(value_of(c.type, c.ascending[i - 1]), value_of(c.type, c.ascending[i]))
          << c.what << " row " << i;
    }
  }
}

TEST(KeyValue, NocaseAndNullComponents) {
  KeyDescriptor k;
  k.part_count = 2;
  k.key_length = 7;
  k.key_flags = KEY_NOCASE;
  KeyPart parts[2] = {{FT_STRING, 1, 0, 3}, {FT_LONG, 2, 3, 4}};
  uint8_t lower[7] = {'a', 'b', 'c', 0, 0, 0, 0};
  uint8_t upper[7] = {'A', 'B', 'C', 0, 0, 0, 0};
  // KEY_NOCASE makes "abc" and "ABC" give equal key values.
  EXPECT_EQ(make_key_value(k, parts, lower, 7, {}), make_key_value(k, parts, upper, 7, {}));
  struct Case {
    std::vector<uint8_t> data;
    bool null;
  } cases[] = {
      {{' ', ' ', ' ', 0, 0, 0, 0}, true},
      {{' ', 0, 'X', 0, 0, 0, 0}, true},  // text ends at its first zero byte
      {{' ', 'X', ' ', 0, 0, 0, 0}, false},
      {{' ', ' ', ' ', 1, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    // A key is null only when every part is empty: the text blank up to its first zero byte and
    // the long zero. An 'X' after the zero byte does not count, while a long of 1 makes the key
    // non-null.
    EXPECT_EQ(key_is_null(k, parts, c.data.data(), 7), c.null) << int(c.data[1]) << int(c.data[3]);
  }
}

}  // namespace
}  // namespace tvor
