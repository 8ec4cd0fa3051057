// The target layout built from a declaration: header, descriptors, pictures,
// arrays and keys, and the descriptor area size in data_offset.
#include "session/steps/target_layout.h"

#include <gtest/gtest.h>

#include <cstring>

#include "runtime/memory/far_pool.h"

namespace tvor {
namespace {

// Pads the name with NULs to 16 bytes. A dim of 0 and an empty picture are the defaults for fields
// that are neither arrays nor pictures.
FieldDecl decl(const char* name, uint8_t type, uint16_t offset, uint16_t length, uint16_t dim = 0,
               const char* picture = "") {
  FieldDecl f;
  f.name = std::string(name) + std::string(16 - std::strlen(name), '\0');
  f.field_type = type;
  f.field_offset = offset;
  f.field_length = length;
  f.dim_index = dim;
  f.picture_text = picture;
  return f;
}

TEST(TargetLayout, HeaderDescriptorsAndDataOffset) {
  // A 1 MiB pool is large enough for all the descriptors built below.
  init_far_pool(1 << 20);
  DeclaredFile d;
  d.file.file_flags = FILE_MEMO | FILE_RECLAIM;
  d.file.record_size = 40;
  d.file.field_count = 5;
  d.file.key_count = 2;
  d.file.memo_size = 300;
  d.file.memo_label = "NOTES           ";
  d.file.file_prefix = std::string("CUS");
  d.fields = {decl("CUS:NUM", FT_LONG, 0, 4), decl("CUS:NAME", FT_STRING, 4, 20),
              decl("CUS:QTY", FT_SHORT, 24, 2, 1), decl("CUS:P1", FT_PICTURE, 30, 5, 0, "N5"),
              decl("CUS:P2", FT_PICTURE, 35, 5, 0, "N5")};
  DimDecl dim;
  dim.own_dims = 1;
  dim.array_bytes = 6;
  // Three elements of the 2-byte CUS:QTY give the 6 array bytes, and arrays[0].dims[0].count reads
  // back the 3.
  dim.pairs = {{3, 2}};
  d.dims = {dim};
  KeyDecl k1;
  k1.label = "BYNUM           ";
  k1.key_flags = KEY_NOT_OPT;
  k1.key_length = 4;
  // Key parts are 1-based field numbers. BYNAME's {2, 1} is CUS:NAME (20 bytes) followed by
  // CUS:NUM (4 bytes), which makes up its key length of 24.
  k1.key_parts = {1};
  KeyDecl k2;
  k2.label = "BYNAME          ";
  k2.key_flags = KEY_DUP | KEY_NOCASE;
  k2.key_length = 24;
  k2.key_parts = {2, 1};
  d.keys = {k1, k2};

  FileControl out;
  ASSERT_EQ(build_target_layout(d, out), 0);
  const DataFileHeader& h = out.header;
  EXPECT_EQ(h.signature, DATA_FILE_SIGNATURE);
  EXPECT_EQ(h.file_flags, FILE_MEMO | FILE_RECLAIM);
  EXPECT_EQ(h.record_length, 45);
  EXPECT_EQ(h.field_count, 5);
  EXPECT_EQ(h.key_count, 2);
  EXPECT_EQ(h.picture_count, 2) << "duplicates merge only when the file is written";
  EXPECT_EQ(h.array_count, 1);
  EXPECT_EQ(h.memo_size, 300);
  EXPECT_EQ(std::string(h.memo_label, 12), "NOTES       ");
  EXPECT_EQ(std::string(h.file_prefix, 3), "CUS");
  // Neither a record prefix nor a record label is set, so both header fields stay filled with
  // zeros.
  EXPECT_EQ(std::string(h.record_prefix, 3), std::string(3, '\0')) << "no PRE on the RECORD: zeros";
  EXPECT_EQ(std::string(h.record_label, 12), std::string(12, '\0')) << "no RECORD label: zeros";
  EXPECT_EQ(h.record_count, 0u);
  // 85 + 5 fields + 2 keys with 3 parts + 2 pictures "N5\0" + 1 array of 1 dim.
  EXPECT_EQ(h.data_offset, 85u + 5 * 27 + 2 * 19 + 3 * 6 + 2 * (3 + 2) + (6 + 4));
  // The hand-worked sum comes to 296 (85+135+38+18+10+10), and this check ties it to the library's
  // own size function.
  EXPECT_EQ(h.data_offset, HEADER_SIZE + descriptor_area_size(out));

  auto fields = field_descriptors(out);
  ASSERT_EQ(fields.size(), 5u);
  EXPECT_EQ(std::string(fields[1].name, 16), "CUS:NAME        ");
  EXPECT_EQ(fields[2].dim_index, 1);
  // Picture numbers count from 1 in field order, and the two identical "N5" pictures still get
  // separate numbers.
  EXPECT_EQ(fields[3].picture_number, 1);
  EXPECT_EQ(fields[4].picture_number, 2);
  auto arrays = array_descriptors(out);
  ASSERT_EQ(arrays.size(), 1u);
  EXPECT_EQ(arrays[0].dims[0].count, 3);
  EXPECT_EQ(arrays[0].array_bytes, 6);
  auto keys = key_descriptors(out);
  // Parts are flattened across keys: parts[0] belongs to BYNUM, and parts[1] and parts[2] belong
  // to BYNAME.
  auto parts = key_parts(out);
  ASSERT_EQ(keys.size(), 2u);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(keys[1].part_count, 2);
  EXPECT_EQ(keys[1].key_length, 24);
  EXPECT_EQ(keys[1].key_flags, KEY_DUP | KEY_NOCASE);
  EXPECT_EQ(parts[1].field_number, 2);
  EXPECT_EQ(parts[1].field_type, FT_STRING);
  EXPECT_EQ(parts[1].field_offset, 4);
  EXPECT_EQ(parts[1].field_length, 20);
  EXPECT_EQ(parts[2].field_number, 1);
}

TEST(TargetLayout, ExhaustedPoolGivesMinusThree) {
  // A 64-byte pool cannot hold 40 field descriptors of 27 bytes each (1080 bytes), so the build
  // fails with -3.
  init_far_pool(64);
  DeclaredFile d;
  d.file.field_count = 40;
  for (int i = 0; i < 40; ++i)
    d.fields.push_back(decl("F", FT_LONG, static_cast<uint16_t>(4 * i), 4));
  {
    // The inner block ends out's lifetime before the pool is initialised again below.
    FileControl out;
    EXPECT_EQ(build_target_layout(d, out), -3);
  }
  // The pool goes back to 1 MiB for the tests that run afterwards.
  init_far_pool(1 << 20);
}

}  // namespace
}  // namespace tvor
