// Counting what a conversion does to values: each pair of field types on
// values that survive and values that do not, through the real record plan.
#include "datafile/plan/change_count.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tvor {
namespace {

FieldDescriptor field(uint8_t type, uint16_t length, uint8_t digits = 0, uint8_t places = 0) {
  FieldDescriptor f;
  f.field_type = type;
  f.field_length = length;
  f.int_digits = digits;
  f.decimal_places = places;
  return f;
}
FieldDescriptor text(uint16_t n) {
  return field(FT_STRING, n);
}
FieldDescriptor decimal(uint8_t digits, uint8_t places) {
  return field(FT_DECIMAL, static_cast<uint16_t>((digits + places) / 2 + 1), digits, places);
}

struct Case {
  const char* name;
  FieldDescriptor in, out;
  std::vector<std::string> values;  // read as text into the input field
  uint64_t changed;
};

// One record layout of a single field at offset 0.
RecordLayout layout_of(const FieldDescriptor& f) {
  RecordLayout layout;
  layout.fields = {f};
  layout.data_length = static_cast<uint32_t>(field_write_size(f));
  return layout;
}

TEST(ChangeCount, ValuesThatDoNotComeBackAreCounted) {
  const Case cases[] = {
      {"LONG to SHORT wraps",
       field(FT_LONG, 4),
       field(FT_SHORT, 2),
       {"1", "-32768", "32767", "70000", "-40000"},
       2},
      {"LONG to a STRING of 11 keeps all",
       field(FT_LONG, 4),
       text(11),
       {"-2147483648", "2147483647", "0"},
       0},
      {"LONG to a STRING of 5 cuts", field(FT_LONG, 4), text(5), {"12345", "123456", "-1234"}, 1},
      {"SHORT to LONG", field(FT_SHORT, 2), field(FT_LONG, 4), {"-32768", "32767"}, 0},
      {"LONG to BYTE", field(FT_LONG, 4), field(FT_BYTE, 1), {"255", "256", "-1"}, 2},
      {"BYTE to SHORT", field(FT_BYTE, 1), field(FT_SHORT, 2), {"0", "255"}, 0},
      {"REAL to LONG drops fractions",
       field(FT_REAL, 8),
       field(FT_LONG, 4),
       {"2", "2.5", "-1.25", "10000000000"},
       3},
      {"REAL to REAL", field(FT_REAL, 8), field(FT_REAL, 8), {"0.1", "-7e300"}, 0},
      {"text to number", text(6), field(FT_LONG, 4), {"12", "ABC", "7.5", "", "   "}, 2},
      // Back only as the number's own digits: no leading blank or zero, no
      // wrapped value.
      {"text to SHORT",
       text(6),
       field(FT_SHORT, 2),
       {"12", "-7", "007", " 12", "40000", "0", ""},
       3},
      {"text to BYTE", text(4), field(FT_BYTE, 1), {"255", "256", "x", "3"}, 2},
      {"text too short for the number's digits", text(3), field(FT_LONG, 4), {"1e3", "999", "-12"}, 1},
      {"text cut", text(10), text(4), {"Abe", "Johnson", "ABCD  "}, 1},
      {"text widened", text(4), text(10), {"ABCD", ""}, 0},
      {"DECIMAL narrowed", decimal(3, 2), decimal(2, 1), {"123.45", "1.5", "-0.25"}, 2},
      {"REAL to DECIMAL rounds", field(FT_REAL, 8), decimal(9, 2), {"0.25", "2", "0.125"}, 1},
      {"DECIMAL to REAL", decimal(7, 2), field(FT_REAL, 8), {"12345.67", "-0.01", "0"}, 0},
      // Up to 13 digits every value comes back (without packing it again);
      // with 15 the REAL rounded to 14 digits may not.
      {"DECIMAL of 13 digits to REAL",
       decimal(11, 2),
       field(FT_REAL, 8),
       {"99999999999.99", "-10000000000.01", "0.05"},
       0},
      {"DECIMAL of 15 digits to REAL", decimal(13, 2), field(FT_REAL, 8), {"9999999999999.99", "0.05"}, 1},
      // Cents held in a REAL come back from the DECIMAL within the last bit.
      {"REAL cents to DECIMAL keep their value",
       field(FT_REAL, 8),
       decimal(9, 2),
       {"2999.99", "0.07", "-123456.78", "2999.994"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RecordLayout in = layout_of(c.in);
    const RecordLayout out = layout_of(c.out);
    RecordPlan plan;
    build_record_plan(in, out, {1}, plan);
    ChangeCounter counter;
    counter.prepare(in, out, {1}, &plan);
    FieldConversion reader;
    prepare_field_conversion(text(20), nullptr, c.in, nullptr, reader);
    uint32_t number = 0;
    for (const std::string& value : c.values) {
      std::string padded = value;
      padded.resize(20, ' ');
      std::vector<uint8_t> in_data(in.data_length + 1);
      clear_field_value(c.in, in_data.data());
      convert_value(reader, reinterpret_cast<const uint8_t*>(padded.data()), in_data.data());
      std::vector<uint8_t> out_data(out.data_length + 1);
      convert_record_data(plan, in_data.data(), out_data.data());
      counter.count_record(++number, in_data.data(), out_data.data());
    }
    const FieldChangeCount& count = counter.counts().fields.at(0);
    EXPECT_TRUE(count.counted);
    EXPECT_EQ(count.changed, c.changed);
    EXPECT_EQ(count.examples.size(), std::min<size_t>(c.changed, CHANGE_EXAMPLES));
    EXPECT_EQ(counter.counts().any_change(), c.changed != 0);
  }
}

// Records counted on two threads, each with its own counter, merge to what
// one counter gives: the sums, and the first examples by record number.
TEST(ChangeCount, SplitCountsMergeToTheSame) {
  RecordLayout in;
  FieldDescriptor a = field(FT_LONG, 4), b = field(FT_LONG, 4);
  b.field_offset = 4;
  in.fields = {a, b};
  in.data_length = 8;
  const RecordLayout out = layout_of(field(FT_SHORT, 2));  // A narrowed, B dropped
  RecordPlan plan;
  build_record_plan(in, out, {1}, plan);
  ChangeCounter whole, first, second;
  for (ChangeCounter* c : {&whole, &first, &second}) c->prepare(in, out, {1}, &plan);
  for (uint32_t n = 1; n <= 3000; ++n) {
    uint8_t in_data[8], out_data[3] = {};
    // A wraps in a few records here and there; B holds a value in others.
    const int32_t value = (n % 97 == 0 || n == 700 || n == 2999) ? 70000 + static_cast<int32_t>(n)
                                                                 : static_cast<int32_t>(n);
    const int32_t dropped = n % 211 == 5 ? static_cast<int32_t>(n) : 0;
    std::memcpy(in_data, &value, 4);
    std::memcpy(in_data + 4, &dropped, 4);
    convert_record_data(plan, in_data, out_data);
    whole.count_record(n, in_data, out_data);
    // Chunks of 256 records alternate between the threads, as they may.
    ((n - 1) / 256 % 3 == 1 ? second : first).count_record(n, in_data, out_data);
  }
  first.merge(second);
  const ChangeCounts& want = whole.counts();
  const ChangeCounts& got = first.counts();
  EXPECT_EQ(got.live_records, want.live_records);
  ASSERT_EQ(got.fields.size(), 1u);
  EXPECT_EQ(got.fields[0].changed, want.fields[0].changed);
  ASSERT_EQ(got.fields[0].examples.size(), CHANGE_EXAMPLES);
  for (size_t i = 0; i < CHANGE_EXAMPLES; ++i) {
    EXPECT_EQ(got.fields[0].examples[i].record, want.fields[0].examples[i].record);
    EXPECT_EQ(got.fields[0].examples[i].old_value, want.fields[0].examples[i].old_value);
  }
  ASSERT_EQ(got.dropped.size(), 1u);
  EXPECT_EQ(got.dropped[0].with_value, want.dropped[0].with_value);
  ASSERT_EQ(got.dropped[0].examples.size(), want.dropped[0].examples.size());
  for (size_t i = 0; i < want.dropped[0].examples.size(); ++i)
    EXPECT_EQ(got.dropped[0].examples[i].record, want.dropped[0].examples[i].record);
}

// A value inside a GROUP that an output GROUP takes whole comes through only
// where none of the output GROUP's own fields lies over it: those are cleared
// and converted one by one after the GROUP is copied.
TEST(ChangeCount, FieldsInsideATakenGroupAreDroppedWhereTheNewGroupsFieldsLieOverThem) {
  auto at = [](FieldDescriptor f, uint16_t offset) {
    f.field_offset = offset;
    return f;
  };
  // ADDR GROUP(20): STREET at 0, CITY at 10.
  RecordLayout in;
  in.fields = {field(FT_GROUP, 20), text(10), at(text(10), 10)};
  in.data_length = 20;
  struct GroupCase {
    const char* name;
    std::vector<FieldDescriptor> out;
    std::vector<uint16_t> sources;
    bool city_dropped;
  };
  const GroupCase cases[] = {
      {"CITY renamed TOWN in the GROUP: its value is cleared",
       {field(FT_GROUP, 20), text(10), at(text(10), 10)}, {1, 2, 0}, true},
      {"TOWN takes CITY: nothing dropped",
       {field(FT_GROUP, 20), text(10), at(text(10), 10)}, {1, 2, 3}, false},
      {"the new GROUP has nothing over CITY's place",
       {field(FT_GROUP, 20), text(10)}, {1, 2}, false},
      {"a GROUP without fields of its own carries it", {field(FT_GROUP, 20)}, {1}, false},
      {"a smaller GROUP cuts it", {field(FT_GROUP, 15), text(10)}, {1, 2}, true},
  };
  for (const GroupCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordLayout out;
    out.fields = c.out;
    out.data_length = c.out[0].field_length;
    RecordPlan plan;
    build_record_plan(in, out, c.sources, plan);
    ChangeCounter counter;
    counter.prepare(in, out, c.sources, &plan);
    std::string record = "Main      London    ";
    std::vector<uint8_t> out_data(out.data_length + 1);
    convert_record_data(plan, reinterpret_cast<const uint8_t*>(record.data()), out_data.data());
    counter.count_record(1, reinterpret_cast<const uint8_t*>(record.data()), out_data.data());
    const std::vector<DroppedFieldCount>& dropped = counter.counts().dropped;
    ASSERT_EQ(dropped.size(), c.city_dropped ? 1u : 0u);
    if (!c.city_dropped) continue;
    EXPECT_EQ(dropped[0].input_field, 3);
    EXPECT_EQ(dropped[0].with_value, 1u);
    // The conversion agrees: the value is not in the new record.
    EXPECT_EQ(std::string(out_data.begin(), out_data.end()).find("London"), std::string::npos);
  }
}

}  // namespace
}  // namespace tvor
