// Automatic field mapping by name and the layout comparison with its verdicts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "datafile/format/file_control.h"
#include "runtime/memory/far_pool.h"
#include "session/steps/field_mapping_auto.h"
#include "session/steps/layout_compare.h"

namespace tvor {
namespace {

// Copies only the name's characters with no terminator, so the rest of the name buffer keeps what
// a default FieldDescriptor holds; a dim of 0 gives a plain field, as the array cases below use
// it.
FieldDescriptor field(const char* name, uint8_t type = FT_LONG, uint16_t offset = 0,
                      uint16_t length = 4, uint16_t dim = 0) {
  FieldDescriptor f;
  std::memcpy(f.name, name, std::strlen(name));
  f.field_type = type;
  f.field_offset = offset;
  f.field_length = length;
  f.dim_index = dim;
  return f;
}

// Copies both prefixes without terminators; the default empty record prefix copies no bytes, so
// that prefix stays as a default header holds it.
DataFileHeader header_with_prefix(const char* file_prefix, const char* record_prefix = "") {
  DataFileHeader h;
  std::memcpy(h.file_prefix, file_prefix, std::strlen(file_prefix));
  std::memcpy(h.record_prefix, record_prefix, std::strlen(record_prefix));
  return h;
}

// Reads each list element as a C string, from the first node until is_list_node fails, so every
// element must carry its own terminator.
std::vector<std::string> lines(const FixedList& list) {
  std::vector<std::string> out;
  for (ListNode n = list.first; is_list_node(n); n = list_next(list, n))
    out.emplace_back(reinterpret_cast<const char*>(list_element(list, n)));
  return out;
}

// SetUp sets up a fresh 1 MiB pool (1 << 20 bytes) before each test, and both lists start zeroed
// until automatic_mapping fills them.
class MappingTest : public ::testing::Test {
 protected:
  void SetUp() override { init_far_pool(1 << 20); }
  FixedList mapping{};
  FixedList inputs{};
};

TEST_F(MappingTest, NamesMatchExactlyThenWithEachFilesPrefixStripped) {
  DataFileHeader out_h = header_with_prefix("NEW");
  DataFileHeader in_h = header_with_prefix("OLD", "REC");
  std::vector<FieldDescriptor> out = {
      field("NEW:NAME"), field("NEW:CITY"), field("CODE"), field(""), field("NEW:ZIP"),
      field("NEW:code")};
  std::vector<FieldDescriptor> in = {
      field("OLD:CITY", FT_STRING, 4, 20), field("REC:NAME", FT_STRING, 24, 30), field("CODE"),
      field("NEW:NAME"), field("")};
  ASSERT_EQ(automatic_mapping(out_h, out, in_h, in, mapping, inputs), 0);
  std::vector<uint16_t> expect = {4, 1, 3, 0, 0, 0};  // exact name beats stripped; case counts
  // Tracing the rest: NEW:CITY and OLD:CITY both lose their prefixes and meet as CITY (input 1).
  // The unnamed output 4 takes no input, though input 5 is unnamed too. ZIP finds no partner, and
  // NEW:code does not match CODE.
  EXPECT_EQ(mapping_input_fields(mapping), expect);
  std::vector<std::string> shown = lines(mapping);
  ASSERT_EQ(shown.size(), 6u);
  // Each line has the output number, the output name without its file's prefix, the input number,
  // and the input name. NEW:NAME keeps its prefix here because NEW is not one of the input's
  // prefixes.
  EXPECT_EQ(shown[0], "    1  NAME                4  NEW:NAME        ");
  EXPECT_EQ(shown[1], "    2  CITY                1  CITY            ");
  EXPECT_EQ(shown[3], "    4  (No Label)             (New Field)     ");
  EXPECT_EQ(shown[4], "    5  ZIP                    (New Field)     ");
  // The node after the first is output 2 (CITY). Its input details are copied from OLD:CITY: a
  // STRING at offset 4, 20 bytes long.
  FieldMappingEntry e = decode_mapping_entry(list_element(mapping, list_next(mapping, mapping.first)));
  EXPECT_EQ(e.input_type, FT_STRING);
  EXPECT_EQ(e.input_offset, 4);
  EXPECT_EQ(e.input_length, 20);
  // Five input fields give six pick lines, because "(New Field)" comes first. picks[2] is input 2,
  // REC:NAME, shown with its record prefix removed.
  std::vector<std::string> picks = lines(inputs);
  ASSERT_EQ(picks.size(), 6u);
  EXPECT_EQ(picks[0], "     (New Field)     ");
  EXPECT_EQ(picks[2], "  2  NAME            ");
  EXPECT_EQ(picks[5], "  5  (No Label)      ");
}

// The number is right-aligned in five columns and keeps only its last three digits, zero-padded.
// So 1234 shows 234 and 1005 shows 005, while 0 leaves the number columns blank.
TEST_F(MappingTest, FieldNumbersShowTheirLastThreeDigits) {
  EXPECT_EQ(mapping_half(7, "A"), "    7  A               ");
  EXPECT_EQ(mapping_half(1234, "A"), "  234  A               ");
  EXPECT_EQ(mapping_half(1005, "A"), "  005  A               ");
  EXPECT_EQ(mapping_half(0, NEW_FIELD_TEXT), "       (New Field)     ");
}

TEST_F(MappingTest, ExhaustedPoolIsReported) {
  // The pool is set up again at 256 bytes, after SetUp's larger one. Forty fields on each side are
  // expected to overflow it, which gives -1.
  init_far_pool(256);
  std::vector<FieldDescriptor> many(40, field("F"));
  DataFileHeader h;
  EXPECT_EQ(automatic_mapping(h, many, h, many, mapping, inputs), -1);
}

// field_count follows the vector's size. The default record length of 13 is the same on both sides
// unless a case passes another one.
LayoutSide side(uint16_t flags, uint16_t key, uint16_t memo_size,
                std::vector<FieldDescriptor> fields, uint16_t record_length = 13) {
  LayoutSide s;
  s.header.file_flags = flags;
  s.owner_key = key;
  s.header.memo_size = memo_size;
  s.header.record_length = record_length;
  s.header.field_count = static_cast<uint16_t>(fields.size());
  s.fields = std::move(fields);
  return s;
}

TEST(LayoutCompare, FlagsAndVerdicts) {
  const std::vector<FieldDescriptor> two = {field("A", FT_LONG, 0), field("B", FT_LONG, 4)};
  const std::vector<FieldDescriptor> moved = {field("A", FT_LONG, 0), field("B", FT_LONG, 5)};
  const std::vector<FieldDescriptor> retyped = {field("A", FT_LONG, 0), field("B", FT_SHORT, 4, 2)};
  // ENC is the owner flag with the encrypt flag added, so a side marked ENC is an owner file too.
  const uint16_t OWN = FILE_OWNER, ENC = FILE_OWNER | FILE_ENCRYPT, MEMO = FILE_MEMO;
  struct Case {
    const char* name;
    LayoutSide in, out;
    std::vector<uint16_t> map;
    bool same_file;
    const char* flags;  // r k c p n: records, key, memos converted, copied, new memo file
    const char* verdict;
  };
  // Reading the cases: an owner key counts only when it is encrypted. Encryption on one side alone
  // sets k, even with key 0 on both sides. A different memo size or memo key sets c. A memo going
  // to another file sets only p, and a file that gains a memo sets only n. Neither p nor n changes
  // the verdict.
  const Case cases[] = {
      {"identical", side(0, 0, 0, two), side(0, 0, 0, two), {1, 2}, true, "-----",
       "Record layout has not changed"},
      {"field moved one byte", side(0, 0, 0, two), side(0, 0, 0, moved), {1, 2}, true, "r----",
       "Records will be converted"},
      {"field type changed", side(0, 0, 0, two), side(0, 0, 0, retyped), {1, 2}, true, "r----",
       "Records will be converted"},
      {"new field in mapping", side(0, 0, 0, two), side(0, 0, 0, two), {1, 0}, true, "r----",
       "Records will be converted"},
      {"record length differs", side(0, 0, 0, two), side(0, 0, 0, two, 14), {1, 2}, true,
       "r----", "Records will be converted"},
      {"same owner key, encrypted", side(ENC, 7, 0, two), side(ENC, 7, 0, two), {1, 2}, true,
       "-----", "Record layout has not changed"},
      {"owner key changed", side(ENC, 7, 0, two), side(ENC, 8, 0, two), {1, 2}, true, "-k---",
       "Records will be converted"},
      {"owner without encrypt: key is not data", side(OWN, 7, 0, two), side(OWN, 8, 0, two),
       {1, 2}, true, "-----", "Record layout has not changed"},
      {"encrypted input, no owner output (key 0 alike)", side(ENC, 0, 0, two),
       side(0, 0, 0, two), {1, 2}, true, "-k---", "Records will be converted"},
      {"no owner input, encrypted output with key 0", side(0, 0, 0, two), side(ENC, 0, 0, two),
       {1, 2}, true, "-k---", "Records will be converted"},
      {"bigger memo", side(MEMO, 0, 100, two), side(MEMO, 0, 200, two), {1, 2}, true, "--c--",
       "Memos will be converted"},
      {"memo to another file", side(MEMO, 0, 100, two), side(MEMO, 0, 100, two), {1, 2}, false,
       "---p-", "Record layout has not changed"},
      {"memo key change", side(MEMO | ENC, 1, 100, two), side(MEMO | ENC, 2, 100, two), {1, 2},
       true, "-kc--", "Records and memos will be converted"},
      {"encrypt added to memo file", side(MEMO | OWN, 1, 100, two),
       side(MEMO | ENC, 1, 100, two), {1, 2}, true, "--c--", "Memos will be converted"},
      {"gains a memo", side(0, 0, 0, two), side(MEMO, 0, 50, two), {1, 2}, true, "----n",
       "Record layout has not changed"},
  };
  // Builds the flags in the same r k c p n order as the Case comment, so one string comparison
  // checks all five flags at once.
  for (const Case& c : cases) {
    LayoutFlags f = compare_layouts(c.in, c.out, c.map, c.same_file);
    std::string got;
    got += f.records_converted ? 'r' : '-';
    got += f.key_changed ? 'k' : '-';
    got += f.memos_converted ? 'c' : '-';
    got += f.memos_copied ? 'p' : '-';
    got += f.new_memo_file ? 'n' : '-';
    EXPECT_EQ(got, c.flags) << c.name;
    EXPECT_EQ(layout_verdict(f), c.verdict) << c.name;
  }
}

TEST(LayoutCompare, ArrayShapes) {
  // The array descriptor is added only for a nonzero dim, so with_array(0, ...) is a single plain
  // LONG field.
  auto with_array = [](uint16_t dim, uint16_t own, uint16_t bytes) {
    LayoutSide s = side(0, 0, 0, {field("A", FT_LONG, 0, 4, dim)});
    ArrayDescriptor a;
    a.own_dims = own;
    a.total_dims = 1;
    a.array_bytes = bytes;
    if (dim) s.arrays.push_back(a);
    return s;
  };
  EXPECT_FALSE(compare_layouts(with_array(1, 1, 12), with_array(1, 1, 12), {1}, true).records_converted);
  // The element count comes from the array bytes over the 4-byte LONG: 12 bytes are 3 elements and
  // 20 bytes are 5.
  EXPECT_TRUE(compare_layouts(with_array(1, 1, 12), with_array(1, 1, 20), {1}, true).records_converted)
      << "3 elements to 5";
  // A one-element array of 4 bytes still counts as a change from a plain field of the same size.
  EXPECT_TRUE(compare_layouts(with_array(0, 0, 0), with_array(1, 1, 4), {1}, true).records_converted)
      << "plain field to array";
}

// A small layout: two PICTURE fields sharing one picture, a STRING, one key.
// `change` alters one thing of it.
void small_layout(FileControl& file, const std::string& change) {
  make_descriptor_lists(file);
  DataFileHeader& h = file.header;
  h = DataFileHeader{};
  // The 26 is where the NAME field ends (offset 16 plus length 10).
  h.record_length = 5 + 26;
  std::memcpy(h.record_label, change == "record label" ? "ROW" : "REC", 3);
  std::memcpy(h.file_prefix, "SML", 3);
  // Checked with an owner key: another owner ID makes another file.
  h.file_flags = FILE_OWNER;
  file.owner_key = change == "owner key" ? 0x4321 : 0x1234;
  FieldDescriptor date = field("SML:DATE", FT_PICTURE, 0, 8);
  date.picture_number = 1;
  FieldDescriptor due = field("SML:DUE", FT_PICTURE, 8, 8);
  // The declaration gives each PICTURE field its own entry; equal ones are
  // merged as the file is written, so the file read back shares one.
  due.picture_number = change == "pictures as read" ? 1 : 2;
  FieldDescriptor name = field(change == "field name" ? "SML:NAMES" : "SML:NAME", FT_STRING, 16, 10);
  for (const FieldDescriptor& f : {date, due, name}) ASSERT_EQ(add_field(file, f), 0);
  // The first picture is "@D2" only for the "picture" change. Every layout except "pictures as
  // read" adds a second, equal "@D1".
  ASSERT_EQ(add_picture(file, change == "picture" ? "@D2" : "@D1"), 0);
  if (change != "pictures as read") {
    ASSERT_EQ(add_picture(file, "@D1"), 0);
  }
  // The count is taken from the list, so it is 1 for the layout as read and 2 for the declared
  // ones.
  h.picture_count = static_cast<uint16_t>(file.picture_list.count);
  h.field_count = 3;
  KeyDescriptor key;
  key.part_count = 1;
  std::memcpy(key.label, "BYNAME", 6);
  key.key_flags = change == "key flags" ? KEY_DUP : 0;
  key.key_length = 10;
  // The key part's offset 16 and length 10 match those of the NAME field.
  ASSERT_EQ(add_key(file, key, {KeyPart{FT_STRING, 3, 16, 10}}), 0);
  h.key_count = 1;
}

// The input is the layout as read back, with its one shared picture. The unchanged declaration,
// with its two equal pictures, still counts as up to date, while every other single change does
// not.
TEST(LayoutUpToDate, OnlyTheSameLayoutAndKeysAreUpToDate) {
  init_far_pool(1 << 20);
  FileControl input;
  small_layout(input, "pictures as read");
  struct Case {
    const char* change;
    bool up_to_date;
  } cases[] = {{"", true},           {"picture", false},      {"field name", false},
               {"key flags", false}, {"record label", false}, {"owner key", false}};
  for (const Case& c : cases) {
    FileControl output;
    small_layout(output, c.change);
    EXPECT_EQ(layout_up_to_date(input, output), c.up_to_date) << c.change;
  }
}

}  // namespace
}  // namespace tvor
