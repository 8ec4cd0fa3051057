// The field-mapping screen: its keys on the list position, the list drawn on
// the grid, and the change of an entry through the input-field pick list.
#include "session/screens/mapping_screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "datafile/convert/field_mapping.h"
#include "key_feeder.h"
#include "runtime/memory/far_pool.h"
#include "runtime/screen/colour_settings.h"
#include "runtime/screen/key_codes.h"
#include "runtime/screen/screen.h"
#include "runtime/startup/runtime_settings.h"
#include "session/steps/field_mapping_auto.h"

namespace tvor {
namespace {

TEST(MappingScreenKeys, TwentyFiveEntries) {
  struct Case {
    const char* what;
    MappingView before;
    uint16_t key;
    int result;
    int first, current;
  };
  const Case cases[] = {
      {"PgDn from the top line goes to the bottom line",
       {1, 1, 25},
       KEY_PGDN,
       MAPPING_MOVED,
       1,
       10},
      {"PgDn on the bottom line: 10 to 19, 19 current",
       {1, 10, 25},
       KEY_PGDN,
       MAPPING_MOVED,
       10,
       19},
      {"End: 16 to 25", {10, 19, 25}, KEY_END, MAPPING_MOVED, 16, 25},
      {"End again: tone", {16, 25, 25}, KEY_END, MAPPING_BEEP, 16, 25},
      {"PgDn past the last full window", {10, 19, 25}, KEY_PGDN, MAPPING_MOVED, 16, 25},
      {"PgDn at the last entry: tone", {16, 25, 25}, KEY_PGDN, MAPPING_BEEP, 16, 25},
      {"Ctrl-PgDn as End", {1, 3, 25}, KEY_CTRL_PGDN, MAPPING_MOVED, 16, 25},
      {"PgUp not on the top line goes to it", {10, 15, 25}, KEY_PGUP, MAPPING_MOVED, 10, 10},
      {"PgUp on the top line: back 9", {10, 10, 25}, KEY_PGUP, MAPPING_MOVED, 1, 1},
      {"PgUp on the top line, not before 1", {4, 4, 25}, KEY_PGUP, MAPPING_MOVED, 1, 1},
      {"PgUp at entry 1: tone", {1, 1, 25}, KEY_PGUP, MAPPING_BEEP, 1, 1},
      {"Home", {16, 20, 25}, KEY_HOME, MAPPING_MOVED, 1, 1},
      {"Home already there: tone", {1, 1, 25}, KEY_CTRL_PGUP, MAPPING_BEEP, 1, 1},
      {"Up at the top line scrolls by one", {5, 5, 25}, KEY_UP, MAPPING_MOVED, 4, 4},
      {"Up at entry 1: tone", {1, 1, 25}, KEY_UP, MAPPING_BEEP, 1, 1},
      {"Down at the bottom line scrolls by one", {1, 10, 25}, KEY_DOWN, MAPPING_MOVED, 2, 11},
      {"Down at the last entry: tone", {16, 25, 25}, KEY_DOWN, MAPPING_BEEP, 16, 25},
      {"PgDn in a short list goes to its last entry", {1, 1, 4}, KEY_PGDN, MAPPING_MOVED, 1, 4},
      {"End in a short list keeps the first line", {1, 2, 4}, KEY_END, MAPPING_MOVED, 1, 4},
      {"Esc: back to the output field", {3, 5, 25}, KEY_ESC, MAPPING_BACK, 3, 5},
      {"Ctrl-Esc ends the program", {3, 5, 25}, KEY_CTRL_ESC, MAPPING_END_PROGRAM, 3, 5},
      {"Ctrl-Q ends the program", {3, 5, 25}, KEY_CTRL_Q, MAPPING_END_PROGRAM, 3, 5},
      {"Ctrl-Enter converts", {3, 5, 25}, KEY_CTRL_ENTER, MAPPING_CONVERT, 3, 5},
      {"Enter changes the entry", {3, 5, 25}, KEY_ENTER, MAPPING_CHANGE, 3, 5},
      {"F3 shows the plan", {3, 5, 25}, key_f(3), MAPPING_PLAN, 3, 5},
      {"any other key: tone", {3, 5, 25}, 'x', MAPPING_BEEP, 3, 5},
  };
  // Each case copies its own starting view, so the moves do not carry over from one case to the
  // next.
  for (const Case& c : cases) {
    MappingView view = c.before;
    EXPECT_EQ(mapping_key(view, c.key), c.result) << c.what;
    EXPECT_EQ(view.first, c.first) << c.what;
    EXPECT_EQ(view.current, c.current) << c.what;
  }
}

// The name is cut to the size of the buffer, and every field is 4 bytes long.
FieldDescriptor field(const std::string& name, uint8_t type = FT_LONG, uint16_t offset = 0) {
  FieldDescriptor f;
  std::memcpy(f.name, name.data(), std::min(name.size(), sizeof f.name));
  f.field_type = type;
  f.field_offset = offset;
  f.field_length = 4;
  return f;
}

class MappingScreenGrid : public ::testing::Test {
 protected:
  void SetUp() override {
    init_far_pool(1 << 20);
    runtime_settings() = RuntimeSettings{};
    runtime_settings().sound_on = false;
    reset_screen();
  }
  void TearDown() override { runtime_settings() = RuntimeSettings{}; }
  // `count` output fields F1..Fn fed by input fields of the same names, with
  // an unnamed input field and an extra one, so the pick list has choices.
  void make(int count) {
    // Output and input i share the name Fi and the offset 4 * i, so automatic mapping pairs them
    // one to one. EXTRA then becomes input count + 1 and stays unmapped.
    for (int i = 1; i <= count; ++i) {
      data.output_fields.push_back(field("F" + std::to_string(i), FT_LONG, uint16_t(4 * i)));
      data.input_fields.push_back(field("F" + std::to_string(i), FT_LONG, uint16_t(4 * i)));
    }
    data.input_fields.push_back(field("EXTRA", FT_STRING, 200));
    ASSERT_EQ(automatic_mapping(data.output_header, data.output_fields, data.input_header,
                                data.input_fields, mapping, inputs),
              0);
    data.mapping = &mapping;
    data.input_field_list = &inputs;
    view.count = count;
  }
  // Takes screen columns 16 to 63, the band where the list and its arrow markers are drawn.
  static std::string list_row(int row) { return screen_row_text(row).substr(16, 48); }
  FixedList mapping{};
  FixedList inputs{};
  MappingScreenData data;
  MappingView view;
};

// With first 10, list rows 12 to 21 show entries 10 to 19. Current entry 12 is therefore on row 12
// + (12 - 10) = 14, and only that row takes the screen colour.
TEST_F(MappingScreenGrid, HeadingLinesArrowsAndHighlight) {
  make(25);
  view.first = 10;
  view.current = 12;
  draw_mapping_list(view, mapping);
  highlight_mapping_entry(view, true);
  EXPECT_EQ(screen_row_text(10).substr(16, 41), "  Get Output Field       From Input Field");
  EXPECT_EQ(list_row(11), std::string(48, ' '));
  EXPECT_EQ(list_row(12).front(), '\x18') << "entries above";
  EXPECT_EQ(list_row(12).back(), '\x18');
  EXPECT_EQ(list_row(21).front(), '\x19') << "entries below";
  EXPECT_EQ(list_row(12).substr(1, 46), "  10  F10                10  F10              ");
  EXPECT_EQ(list_row(21).substr(2, 3), " 19");
  // The highlight is checked at columns 18 and 63, so it must cover the entry's whole width.
  EXPECT_EQ(screen_attribute_at(14, 18), colour_settings()[COLOUR_MAPPING_SCREEN]) << "entry 12";
  EXPECT_EQ(screen_attribute_at(14, 63), colour_settings()[COLOUR_MAPPING_SCREEN]);
  EXPECT_EQ(screen_attribute_at(13, 18), colour_settings()[COLOUR_MAPPING_LIST]);
  highlight_mapping_entry(view, false);
  EXPECT_EQ(screen_attribute_at(14, 18), colour_settings()[COLOUR_MAPPING_LIST]);

  // From 16 the window reaches entry 25, the last one, so no marker below is drawn.
  view.first = 16;
  draw_mapping_list(view, mapping);
  EXPECT_EQ(list_row(21).front(), ' ') << "nothing below the last window";
  // Four entries fill rows 12 to 15. The draw must clear row 16 and leave no marker above.
  view = MappingView{1, 1, 4};
  draw_mapping_list(view, mapping);
  EXPECT_EQ(list_row(12).front(), ' ');
  EXPECT_EQ(list_row(16), std::string(48, ' ')) << "rows after the last entry are cleared";
}

TEST_F(MappingScreenGrid, FieldNumbersAboveNineHundredNinetyNineShowTheLastThreeDigits) {
  EXPECT_EQ(mapping_half(1234, "X").substr(0, 5), "  234");
  EXPECT_EQ(mapping_half(0, "(New Field)").substr(0, 7), "       ");
}

// The pick list opens on the entry's input field (+1); its first line makes
// the field new, another line feeds it from that input field.
TEST_F(MappingScreenGrid, PickListMakesFieldNewOrFeedsItFromAnotherField) {
  make(3);
  // Entry 2 is mapped from input 2, so its pick list opens on the line after "(New Field)" that
  // holds input 2. Ctrl-PgUp then moves to the first line.
  view.current = 2;
  testing::KeyFeeder feeder;
  feeder.keys = {KEY_CTRL_PGUP, KEY_ENTER};  // the first line: "(New Field)"
  {
    testing::ScopedKeyFeeder scope(feeder);
    EXPECT_EQ(change_mapping_entry(view, data), MAPPING_MOVED);
  }
  // Only entry 2 changes, and its input 0 is drawn as "(New Field)" below.
  EXPECT_EQ(mapping_input_fields(mapping), (std::vector<uint16_t>{1, 0, 3}));
  draw_mapping_list(view, mapping);
  EXPECT_EQ(list_row(13).substr(0, 46), "    2  F2                     (New Field)     ");

  feeder.keys = {KEY_CTRL_PGDN, KEY_ENTER};  // EXTRA, the last input field
  {
    testing::ScopedKeyFeeder scope(feeder);
    EXPECT_EQ(change_mapping_entry(view, data), MAPPING_MOVED);
  }
  // EXTRA is input 4 (three F fields, then EXTRA). The entry takes its type and offset as well as
  // its number.
  EXPECT_EQ(mapping_input_fields(mapping), (std::vector<uint16_t>{1, 4, 3}));
  std::vector<uint8_t> bytes(FIELD_MAPPING_ENTRY_SIZE);
  // list_at is given position 2, the entry just changed, whose details must now be EXTRA's.
  uint32_t position = 2;
  FieldMappingEntry entry = decode_mapping_entry(list_element(mapping, list_at(mapping, position)));
  EXPECT_EQ(entry.input_type, FT_STRING);
  EXPECT_EQ(entry.input_offset, 200);

  feeder.keys = {KEY_ESC};  // leaving the pick list changes nothing
  {
    testing::ScopedKeyFeeder scope(feeder);
    EXPECT_EQ(change_mapping_entry(view, data), MAPPING_MOVED);
  }
  EXPECT_EQ(mapping_input_fields(mapping), (std::vector<uint16_t>{1, 4, 3}));
}

}  // namespace
}  // namespace tvor
