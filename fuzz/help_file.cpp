// fuzz-layer: tvor_runtime
// The help file reader and window on arbitrary help files: every input must
// give a topic, a refusal or the help error window, never a crash, an
// overrun or a hang, and nothing may be drawn outside a topic's window. The
// reader works on the bytes in memory; then a stay in help walks the same
// file from disk with a fixed round of keys.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/dos_namespace.h"
#include "runtime/help/help.h"
#include "runtime/help/help_reader.h"
#include "runtime/help/help_window.h"
#include "runtime/memory/far_pool.h"
#include "runtime/screen/key_codes.h"
#include "runtime/screen/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/startup/runtime_settings.h"

namespace {

const std::string& folder() {
  static const std::string path = [] {
    char pattern[] = "/tmp/tvor-fuzz-help-XXXXXX";
    std::string made = mkdtemp(pattern) ? pattern : "/tmp";
    tvor::init_drive_table(made, made, "");
    tvor::init_far_pool(1u << 20);
    setenv("TVOR_PATH", "C:\\", 1);
    tvor::runtime_settings().sound_on = false;
    return made;
  }();
  return path;
}

// Fills the screen with a pattern and checks it is untouched outside the window.
void fill_screen() {
  for (int r = 1; r <= tvor::SCREEN_ROWS; ++r)
    tvor::put_text("\xB1", r, 1, 80, 0x07, tvor::TF_ATTR | tvor::TF_PAD_REPEAT);
}

void check_outside(tvor::HelpPlacement at, int height, int width) {
  for (int r = 1; r <= tvor::SCREEN_ROWS; ++r)
    for (int c = 1; c <= tvor::SCREEN_COLUMNS; ++c) {
      bool inside = r >= at.top && r < at.top + height && c >= at.left && c < at.left + width;
      if (!inside &&
          (tvor::screen_char_at(r, c) != 0xB1 || tvor::screen_attribute_at(r, c) != 0x07))
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& dir = folder();
  tvor::MemoryHelpBytes bytes(data, size);
  tvor::HelpIndex index;
  if (tvor::load_help_index(bytes, index) == 0) {
    size_t shown = 0;
    for (const tvor::HelpIndexEntry& entry : index.entries) {
      if (++shown > 32) break;
      tvor::HelpTopic topic;
      if (tvor::read_help_topic(bytes, index.cell_size, entry.offset, topic) != 0) continue;
      fill_screen();
      tvor::HelpPlacement at = tvor::place_help_window(topic, 5, 29, 36);
      std::vector<tvor::ScreenHotspot> hotspots = tvor::draw_help_topic(topic, at);
      tvor::link_hotspot_neighbours(hotspots);
      for (const tvor::ScreenHotspot& h : hotspots) tvor::show_hotspot(h, true);
      check_outside(at, topic.height, topic.width);
    }
  }

  {
    std::ofstream out(dir + "/TVOR.HLP", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  tvor::set_help_file("TVOR.HLP");
  tvor::end_script();
  tvor::script_keys({tvor::KEY_TAB, tvor::KEY_ENTER, tvor::KEY_DOWN, tvor::KEY_RIGHT,
                     tvor::KEY_PGDN, 'a', tvor::KEY_END, tvor::KEY_ENTER, tvor::KEY_PGUP,
                     tvor::KEY_F1, tvor::KEY_UP, tvor::KEY_LEFT, tvor::KEY_ENTER,
                     tvor::KEY_SHIFT_TAB, tvor::KEY_ENTER});
  // The script running dry answers Esc, which leaves help and its error window.
  tvor::reset_screen();
  tvor::show_help(5, 29, 36,
                  index.entries.empty() ? "VOREN" : std::string(index.entries[0].name, 8));
  tvor::end_script();
  return 0;
}
