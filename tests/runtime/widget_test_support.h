// Scripted-key support for the widget tests: a clean runtime per test, and an
// end-of-input handler that, each time the script runs dry, records what the
// screen showed and answers with the next planned key.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "runtime/help/help_context.h"
#include "runtime/memory/far_pool.h"
#include "runtime/screen/colour_settings.h"
#include "runtime/screen/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/sound.h"
#include "runtime/startup/runtime_settings.h"

namespace tvor {

// What the screen showed when the script ran dry.
struct Snapshot {
  std::vector<std::string> rows;  // rows 1 to 25 (index 0 is row 1)
  std::vector<std::vector<uint8_t>> attributes;
  int cursor_row = 0, cursor_column = 0;
  uint16_t cursor_shape = 0;
  std::string row(int r) const { return rows[static_cast<size_t>(r - 1)]; }
  std::string text(int r, int c, int n) const {
    return rows[static_cast<size_t>(r - 1)].substr(static_cast<size_t>(c - 1),
                                                   static_cast<size_t>(n));
  }
  uint8_t attribute(int r, int c) const {
    return attributes[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)];
  }
};

inline Snapshot take_snapshot() {
  Snapshot s;
  for (int r = 1; r <= SCREEN_ROWS; ++r) {
    s.rows.push_back(screen_row_text(r));
    std::vector<uint8_t> a;
    for (int c = 1; c <= SCREEN_COLUMNS; ++c) a.push_back(screen_attribute_at(r, c));
    s.attributes.push_back(a);
  }
  s.cursor_row = cursor_row();
  s.cursor_column = cursor_column();
  s.cursor_shape = cursor_shape();
  return s;
}

struct DryScript {
  std::deque<uint16_t> answers;  // keys given each time the script runs dry
  std::vector<Snapshot> snapshots;
};

inline DryScript& dry_script() {
  static DryScript d;
  return d;
}

inline uint16_t answer_when_dry() {
  DryScript& d = dry_script();
  d.snapshots.push_back(take_snapshot());
  if (d.answers.empty()) {
    ADD_FAILURE() << "the widget waited for a key after the script ended";
    return KEY_CTRL_Q;
  }
  uint16_t key = d.answers.front();
  d.answers.pop_front();
  return key;
}

class WidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_settings() = RuntimeSettings{};
    runtime_settings().sound_on = false;  // tones are counted, not waited for
    reset_screen();
    end_script();
    init_far_pool(1u << 20);
    dry_script() = DryScript{};
    help_context() = HelpContext{};
    set_end_of_input_handler(answer_when_dry);
    tones_at_start_ = tones_requested();
  }
  void TearDown() override {
    end_script();
    set_end_of_input_handler(nullptr);
    runtime_settings() = RuntimeSettings{};
  }
  uint32_t tones() const { return tones_requested() - tones_at_start_; }
  // Keys from a string: each character is its own key.
  static void type(const std::string& text) {
    for (unsigned char c : text) script_keys({c});
  }
  // Plans the keys given when the script runs dry (a snapshot is taken each time).
  static void when_dry(std::initializer_list<uint16_t> keys) {
    for (uint16_t k : keys) dry_script().answers.push_back(k);
  }
  static const std::vector<Snapshot>& snapshots() { return dry_script().snapshots; }
  static uint8_t colour(size_t byte) { return colour_settings()[byte]; }

 private:
  uint32_t tones_at_start_ = 0;
};

}  // namespace tvor
