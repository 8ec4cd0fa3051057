// The whole field-mapping screen of step 5 as the session runs it: keys read
// one at a time, the list redrawn, the verdict on the message line worked out
// again after every key, and the changed mapping kept for the conversion.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "datafile/convert/field_mapping.h"
#include "datafile/format/file_control.h"
#include "key_feeder.h"
#include "runtime/memory/far_pool.h"
#include "runtime/screen/key_codes.h"
#include "runtime/screen/screen.h"
#include "runtime/startup/runtime_settings.h"
#include "session/screens/main_window.h"
#include "session/plan/plan_facts.h"
#include "session/screens/mapping_screen.h"
#include "session/screens/mapping_screen_loop.h"
#include "session/steps/session_state.h"
#include "session/steps/session_steps.h"

namespace tvor {
namespace {

// `count` LONG fields F1..Fn, one after the other.
void long_fields(FileControl& file, int count) {
  make_descriptor_lists(file);
  file.header = DataFileHeader{};
  file.header.record_length = static_cast<uint16_t>(4 * count + RECORD_PREFIX_SIZE);
  for (int i = 1; i <= count; ++i) {
    FieldDescriptor d;
    std::string name = "F" + std::to_string(i);
    std::memset(d.name, ' ', sizeof d.name);
    std::memcpy(d.name, name.data(), name.size());
    d.field_type = FT_LONG;
    d.field_offset = static_cast<uint16_t>(4 * (i - 1));
    d.field_length = 4;
    ASSERT_EQ(add_field(file, d), 0);
  }
  file.header.field_count = static_cast<uint16_t>(count);
}

class MappingScreenLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(init_far_pool(4u << 20), 0);
    runtime_settings() = RuntimeSettings{};
    runtime_settings().sound_on = false;
    reset_screen();
    draw_main_window();
    long_fields(steps.files().input, 25);
    long_fields(steps.files().output, 25);
    steps.files().input.name = "C:\\CUST.DAT";
    steps.files().output_name = "C:\\CUST.DAT";
    ASSERT_EQ(steps.automatic_mapping(state), 0);
  }
  void TearDown() override {
    release_descriptor_lists(steps.files().input);
    release_descriptor_lists(steps.files().output);
    runtime_settings() = RuntimeSettings{};
  }
  int run(std::initializer_list<uint16_t> keys) {
    feeder = testing::KeyFeeder{};
    feeder.keys = keys;
    testing::ScopedKeyFeeder scope(feeder);
    return steps.mapping_screen(state);
  }
  // The message line (row 4, columns 16 to 65) of the screen seen before key i.
  std::string verdict(size_t i) const {
    std::string line = feeder.screens.at(i)[3].substr(15, 50);
    line.erase(0, line.find_first_not_of(' '));
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
  }
  std::string list_line(size_t i, int row) const {
    return feeder.screens.at(i)[static_cast<size_t>(row - 1)].substr(16, 48);
  }

  SessionState state;
  RunSteps steps;
  testing::KeyFeeder feeder;
  MappingView view;
};

// PgDn, PgDn, End over 25 entries, then Enter on entry 25 and the pick list's
// first line: the field becomes new and the verdict says so at once.
TEST_F(MappingScreenLoop, NewFieldFromThePickListChangesTheVerdict) {
  EXPECT_EQ(run({KEY_PGDN, KEY_PGDN, KEY_END, KEY_ENTER, KEY_CTRL_PGUP, KEY_ENTER, KEY_ESC}),
            MAPPING_BACK);
  ASSERT_EQ(feeder.screens.size(), 7u);
  EXPECT_EQ(verdict(0), "Record layout has not changed");
  EXPECT_EQ(screen_row_text(22).substr(23, 33), "Press Enter to Change Input Field");
  EXPECT_EQ(list_line(0, 12).substr(2, 8), "  1  F1 ");
  EXPECT_EQ(list_line(2, 12).substr(2, 8), " 10  F10") << "second PgDn: entries 10 to 19";
  EXPECT_EQ(list_line(3, 12).substr(2, 8), " 16  F16") << "End: entries 16 to 25";
  EXPECT_EQ(list_line(3, 21).substr(2, 8), " 25  F25");
  EXPECT_EQ(verdict(3), "Record layout has not changed");
  EXPECT_EQ(list_line(6, 21).substr(0, 46), "   25  F25                    (New Field)     ");
  EXPECT_EQ(verdict(6), "Records will be converted");
  EXPECT_TRUE(state.layout_flags.records_converted);

  // The conversion follows this very mapping; the screen comes back to it.
  std::vector<uint16_t> inputs = mapping_input_fields(steps.mapping());
  ASSERT_EQ(inputs.size(), 25u);
  EXPECT_EQ(inputs[24], 0);
  EXPECT_EQ(inputs[0], 1);
  EXPECT_EQ(run({KEY_CTRL_ENTER}), MAPPING_CONVERT);
  EXPECT_EQ(verdict(0), "Records will be converted");
  EXPECT_EQ(list_line(0, 21).substr(0, 46), "   25  F25                    (New Field)     ");
}

// Ctrl-S asks for the mapping file's name over the list; leaving the prompt
// puts the list and the verdict back.
TEST_F(MappingScreenLoop, CtrlSAsksForTheMappingFile) {
  EXPECT_EQ(run({KEY_DOWN, KEY_CTRL_S, KEY_ESC, KEY_CTRL_ENTER}), MAPPING_CONVERT);
  ASSERT_EQ(feeder.screens.size(), 4u);
  EXPECT_NE(feeder.screens[2][10].find("Save Field Mapping"), std::string::npos);
  EXPECT_NE(feeder.screens[2][11].find("File:"), std::string::npos);
  EXPECT_NE(feeder.screens[2][12].find("Press Enter to Save, Esc to Cancel"), std::string::npos);
  EXPECT_EQ(feeder.screens[3], feeder.screens[1]) << "the screen as before Ctrl-S";
  EXPECT_EQ(verdict(3), "Record layout has not changed");
}

TEST_F(MappingScreenLoop, WhatCtrlSSaidStaysUntilTheNextKey) {
  MappingScreenData data;
  FixedList mapping{};
  list_init(mapping, FIELD_MAPPING_ENTRY_SIZE);
  ASSERT_EQ(append_mapping_entry(mapping, FieldMappingEntry{}), 0);
  data.mapping = &mapping;
  int verdicts = 0;
  auto show_verdict = [&] {
    ++verdicts;
    state.messages.status("Record layout has not changed");
  };
  auto keys = [&](std::initializer_list<uint16_t> list) {
    feeder = testing::KeyFeeder{};
    feeder.keys = list;
    testing::ScopedKeyFeeder scope(feeder);
    verdicts = 0;
    return run_mapping_screen(data, view, state, show_verdict);
  };
  data.save_mapping = [&] {
    state.messages.status("Mapping written to PEOPLE.MAP");
    return true;
  };
  EXPECT_EQ(keys({KEY_CTRL_S, KEY_CTRL_ENTER}), MAPPING_CONVERT);
  EXPECT_EQ(verdict(1), "Mapping written to PEOPLE.MAP");
  EXPECT_EQ(verdicts, 1) << "no verdict over what the save said";
  data.save_mapping = [] { return false; };  // the prompt was left
  EXPECT_EQ(keys({KEY_CTRL_S, KEY_CTRL_ENTER}), MAPPING_CONVERT);
  EXPECT_EQ(verdicts, 2);
  data.save_mapping = nullptr;  // not the screen's key: a tone, nothing else
  EXPECT_EQ(keys({KEY_CTRL_S, KEY_CTRL_ENTER}), MAPPING_CONVERT);
  EXPECT_EQ(verdicts, 2);
  list_release(mapping);
}

// F3 reads the input with the mapping as it stands and shows the plan over
// the lower area; closing it gives the mapping screen back as it was. An
// input that cannot be read says so, and the verdict waits for the next key.
TEST_F(MappingScreenLoop, F3ShowsThePlanAndGivesTheScreenBack) {
  EXPECT_EQ(run({key_f(3), KEY_ESC, KEY_ESC}), MAPPING_BACK);
  ASSERT_EQ(feeder.screens.size(), 3u);
  const std::vector<std::string>& plan = feeder.screens[1];
  EXPECT_NE(plan[10].find("Plan of the restructure (nothing has been written)"), std::string::npos);
  EXPECT_EQ(plan[11].substr(3, 24), "Input file : C:\\CUST.DAT");
  EXPECT_EQ(feeder.screens[2], feeder.screens[0]) << "the mapping screen as before F3";

  // The records cannot be read: no handle stands behind the header's count.
  steps.files().input.header.record_count = 5;
  EXPECT_EQ(run({key_f(3), KEY_DOWN, KEY_ESC}), MAPPING_BACK);
  ASSERT_EQ(feeder.screens.size(), 3u);
  EXPECT_EQ(verdict(1), CANNOT_READ_INPUT);
  EXPECT_EQ(list_line(1, 12), list_line(0, 12)) << "no window opened";
  EXPECT_EQ(verdict(2), "Record layout has not changed");
}

TEST_F(MappingScreenLoop, LeavingKeysAndRunThrough) {
  struct Case {
    std::initializer_list<uint16_t> keys;
    int result;
  };
  const Case cases[] = {
      {{KEY_ESC}, MAPPING_BACK},
      {{KEY_CTRL_ESC}, MAPPING_END_PROGRAM},
      {{KEY_CTRL_Q}, MAPPING_END_PROGRAM},
      {{KEY_DOWN, 'x', KEY_CTRL_ENTER}, MAPPING_CONVERT},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.keys), c.result);
    EXPECT_EQ(feeder.screens.size(), c.keys.size()) << "every key read, none after";
  }
  state.run_through = true;
  EXPECT_EQ(run({}), MAPPING_CONVERT);
  EXPECT_TRUE(feeder.screens.empty()) << "no key read with run-through";
}

}  // namespace
}  // namespace tvor
