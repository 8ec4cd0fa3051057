// Feeds keys one at a time to code that waits for keys, and keeps a snapshot
// of the screen taken just before each key is read, so a test sees what the
// user saw when pressing it.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "runtime/screen/keyboard.h"
#include "runtime/screen/screen.h"

namespace tvor::testing {

struct KeyFeeder {
  std::deque<uint16_t> keys;
  std::vector<std::vector<std::string>> screens;  // 25 rows per key read
  uint16_t at_end = KEY_ESC;                      // given once the keys are used up
};

inline KeyFeeder*& active_feeder() {
  static KeyFeeder* feeder = nullptr;
  return feeder;
}

inline uint16_t feed_next_key() {
  KeyFeeder* f = active_feeder();
  std::vector<std::string> rows;
  for (int r = 1; r <= SCREEN_ROWS; ++r) rows.push_back(screen_row_text(r));
  f->screens.push_back(rows);
  if (f->keys.empty()) return f->at_end;
  uint16_t key = f->keys.front();
  f->keys.pop_front();
  return key;
}

// Installs the feeder for the scope: every key comes from it.
class ScopedKeyFeeder {
 public:
  explicit ScopedKeyFeeder(KeyFeeder& feeder) {
    active_feeder() = &feeder;
    script_keys({});
    set_end_of_input_handler(feed_next_key);
  }
  ~ScopedKeyFeeder() {
    set_end_of_input_handler(nullptr);
    end_script();
    active_feeder() = nullptr;
  }
  ScopedKeyFeeder(const ScopedKeyFeeder&) = delete;
  ScopedKeyFeeder& operator=(const ScopedKeyFeeder&) = delete;
};

}  // namespace tvor::testing
