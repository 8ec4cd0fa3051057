/*
 * Runs context help. It finds the help file along PATH and loads its topic index once. During each
 * show_help call it opens the file, shows topics and follows hotspots until a key leaves. One
 * process-wide HelpState holds the file name, the loaded index (with each entry's last chosen
 * hotspot) and the open file; set_help_file resets all three, and show_help closes the file on
 * every exit. A Stay object owns one visit: run() reads and draws a topic, read_keys turns keys
 * into a Step, and a History of topic names backs PgUp and F1.
 */
#include "runtime/help/help.h"

#include <cstring>
#include <memory>

#include "platform/ascii_case.h"
#include "runtime/dos/file_services.h"
#include "runtime/help/help_context.h"
#include "runtime/help/help_reader.h"
#include "runtime/help/help_window.h"
#include "runtime/memory/far_pool.h"
#include "runtime/memory/record_list.h"
#include "runtime/screen/colour_settings.h"
#include "runtime/screen/key_codes.h"
#include "runtime/screen/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/sound.h"
#include "runtime/screen/window.h"
#include "runtime/startup/options_block.h"
#include "runtime/startup/runtime_settings.h"
#include "runtime/text/text_ops.h"

namespace tvor {

namespace {

// "RETURN" as make_help_topic_name pads it. Asking for it shows nothing, and a missing RETURN
// topic ends the stay without the error window.
constexpr char RETURN_TOPIC[HELP_TOPIC_NAME_SIZE + 1] = "RETURN  ";
// One byte beyond the 8-character name; push zero-fills it.
constexpr size_t HISTORY_ENTRY_SIZE = HELP_TOPIC_NAME_SIZE + 1;
// Below this much free memory the oldest history entries make room.
constexpr uint32_t HISTORY_MEMORY_FLOOR = 100;

// Error window: 3 rows, 40 columns at row 9, column 20.
constexpr int ERROR_ROW = 9;
constexpr int ERROR_COLUMN = 20;

// The help system's state for the whole run.
struct HelpState {
  // Used until set_help_file names another; find_help_file searches for it.
  std::string file_name = "TVOR.HLP";
  bool loaded = false;
  HelpIndex index;
  std::unique_ptr<FileHelpBytes> file;  // open during a stay in help only
};

HelpState& state() {
  static HelpState s;
  return s;
}

std::string slot_text(const char* slot, size_t size) {
  return std::string(slot, strnlen(slot, size));
}

// Only these keys close the error window; any other key beeps again.
bool is_leaving_key(uint16_t key) {
  return key == KEY_ESC || key == KEY_CTRL_ESC || key == KEY_CTRL_Q || key == KEY_ENTER ||
         key == KEY_CTRL_ENTER;
}

void help_error_window(const std::string& text) {
  const ColourSettings& colours = colour_settings();
  uint8_t attribute = colours[COLOUR_MESSAGE_WINDOW];
  SavedArea saved;
  open_window(ERROR_ROW, ERROR_COLUMN, 3, 40, &saved, attribute, attribute, text.c_str(),
              colours[COLOUR_WINDOW_STYLE]);
  cursor_hidden();
  error_tone();
  while (!is_leaving_key(get_key_or(KEY_ESC))) error_tone();
  restore_area(saved);
}

// A blank name finds nothing. Otherwise find_on_path searches the PATH text and opens the first
// match for reading; the full path it found is discarded.
FileHandle find_help_file(const std::string& name) {
  if (is_blank(name)) return NO_FILE;
  std::string path;
  get_env_text("PATH", path, 501);
  std::string found;
  return find_on_path(path, name, OPEN_READ, found);
}

// Opens the help file for a stay in help, loading the index on first use.
// "" when open, else the error window's text.
std::string open_help_file(HelpState& s) {
  const OptionsBlock& texts = options_block();
  // First use opens the file and loads the index. A file whose index fails to load gives the same
  // "no help" text as a missing file.
  if (!s.loaded) {
    FileHandle handle = find_help_file(s.file_name);
    if (handle == NO_FILE) return slot_text(texts.no_help_text, sizeof texts.no_help_text);
    auto bytes = std::make_unique<FileHelpBytes>(handle);
    if (load_help_index(*bytes, s.index) != 0)
      return slot_text(texts.no_help_text, sizeof texts.no_help_text);
    s.loaded = true;
    s.file = std::move(bytes);
  } else if (!s.file) {
    FileHandle handle = find_help_file(s.file_name);
    if (handle == NO_FILE)
      return slot_text(texts.no_help_file_text, sizeof texts.no_help_file_text);
    s.file = std::make_unique<FileHelpBytes>(handle);
  }
  return "";
}

// What ends the key loop of one topic.
enum class Step { Follow, Back, First, Leave, HandKey };

// The topic names visited on the way, last in first out.
class History {
 public:
  History() { list_init(list_, HISTORY_ENTRY_SIZE); }
  ~History() { list_release(list_); }
  bool empty() const { return list_.count == 0; }
  // While the far pool's largest free block is under the floor, entries are removed from the
  // front, the oldest, since pop takes from the back. If total free memory is still at or below
  // the floor, the name is not kept, so Back later skips this topic.
  void push(const char name[HELP_TOPIC_NAME_SIZE]) {
    while (far_largest_free() < HISTORY_MEMORY_FLOOR && !empty()) list_remove(list_, list_.first);
    if (far_total_free() <= HISTORY_MEMORY_FLOOR) return;
    char entry[HISTORY_ENTRY_SIZE] = {};
    std::memcpy(entry, name, HELP_TOPIC_NAME_SIZE);
    list_append(list_, entry);
  }
  // Returns false on an empty history and leaves the caller's name unchanged.
  bool pop(char name[HELP_TOPIC_NAME_SIZE]) {
    char entry[HISTORY_ENTRY_SIZE];
    if (list_take_last(list_, entry, sizeof entry) < 0) return false;
    std::memcpy(name, entry, HELP_TOPIC_NAME_SIZE);
    return true;
  }
  void clear() { list_release(list_); }

 private:
  FixedList list_;
};

// The hotspot reached by a cursor key without a neighbour that way: the
// farthest one the other way.
int farthest(const std::vector<ScreenHotspot>& hs, int from, int ScreenHotspot::*opposite) {
  int at = from;
  for (size_t steps = 0; steps < hs.size(); ++steps) {
    int next = hs[static_cast<size_t>(at)].*opposite;
    if (next < 0 || next == from) break;
    at = next;
  }
  return at;
}

int move_to(const std::vector<ScreenHotspot>& hs, int current, int ScreenHotspot::*way,
            int ScreenHotspot::*opposite) {
  int next = hs[static_cast<size_t>(current)].*way;
  return next >= 0 ? next : farthest(hs, current, opposite);
}

class Stay {
 public:
  Stay(HelpState& s, const char first[HELP_TOPIC_NAME_SIZE], int row, int column, int width,
       bool filter_active)
      : s_(s), row_(row), column_(column), width_(width), filter_active_(filter_active) {
    std::memcpy(first_, first, HELP_TOPIC_NAME_SIZE);
  }

  // Walks topics until help is left; the function key to hand on, or 0.
  uint16_t run() {
    char current[HELP_TOPIC_NAME_SIZE];
    std::memcpy(current, first_, HELP_TOPIC_NAME_SIZE);
    for (;;) {
      int at = find_help_topic(s_.index, current);
      HelpTopic topic;
      // A topic missing from the index, or one that cannot be read, leads to the error window.
      if (at < 0 || read_help_topic(*s_.file, s_.index.cell_size,
                                    s_.index.entries[static_cast<size_t>(at)].offset, topic) != 0) {
        if (at < 0 && std::memcmp(current, RETURN_TOPIC, HELP_TOPIC_NAME_SIZE) == 0) return 0;
        const OptionsBlock& texts = options_block();
        help_error_window(slot_text(texts.no_help_topic_text, sizeof texts.no_help_topic_text));
        // Back to the screen the missing topic was asked from, if any.
        if (!history_.pop(current)) return 0;
        continue;
      }
      HelpIndexEntry& entry = s_.index.entries[static_cast<size_t>(at)];
      SavedArea saved;
      // The area saved here is restored once the keys are read, removing this topic's window
      // before the next one is drawn.
      save_area(0, 0, 0, 0, saved);
      std::vector<ScreenHotspot> hotspots =
          draw_help_topic(topic, place_help_window(topic, row_, column_, width_));
      link_hotspot_neighbours(hotspots);
      int chosen = 0;
      // last_hotspot is 1-based and starts at 1 when decoded. It is clamped into 1..count and made
      // 0-based. E.g. a remembered 5 on a screen of 3 hotspots selects index 2.
      if (!hotspots.empty())
        chosen =
            std::min<int>(std::max<int>(entry.last_hotspot, 1), static_cast<int>(hotspots.size())) -
            1;
      cursor_hidden();
      uint16_t key = 0;
      Step step = read_keys(topic, hotspots, chosen, key);
      restore_area(saved);
      switch (step) {
        case Step::Follow: {
          // The topic being left is pushed first, so PgUp returns to it.
          history_.push(current);
          if (!hotspots.empty()) {
            // Stored back 1-based so the next visit of this screen starts on the same hotspot, for
            // as long as the index stays loaded.
            entry.last_hotspot = static_cast<uint8_t>(chosen + 1);
            std::memcpy(current, hotspots[static_cast<size_t>(chosen)].topic, HELP_TOPIC_NAME_SIZE);
          } else {
            std::memcpy(current, topic.link.topic, HELP_TOPIC_NAME_SIZE);
          }
          break;
        }
        case Step::Back:
          // read_keys returns Back only when the history holds a name, so this pop gives a topic.
          history_.pop(current);
          break;
        case Step::First:
          history_.clear();
          std::memcpy(current, first_, HELP_TOPIC_NAME_SIZE);
          break;
        case Step::Leave:
          return 0;
        case Step::HandKey:
          return key;
      }
    }
  }

 private:
  Step read_keys(const HelpTopic& topic, const std::vector<ScreenHotspot>& hs, int& chosen,
                 uint16_t& handed) {
    const int count = static_cast<int>(hs.size());
    // A screen can be left forward through a hotspot, or through its link record when it has none.
    const bool can_follow = count > 0 || topic.has_link;
    for (;;) {
      if (count > 0) show_hotspot(hs[static_cast<size_t>(chosen)], true);
      uint16_t key = get_key_or(KEY_ESC);
      if (count > 0) show_hotspot(hs[static_cast<size_t>(chosen)], false);
      // Shift+F1 acts as F1.
      if (key == key_shift_f(1)) key = KEY_F1;
      switch (key) {
        case KEY_ENTER:
        case KEY_CTRL_ENTER:
          return can_follow ? Step::Follow : Step::Leave;
        case KEY_PGDN:
          if (can_follow) return Step::Follow;
          continue;
        case KEY_PGUP:
          if (!history_.empty()) return Step::Back;
          continue;
        case KEY_ESC:
        case KEY_CTRL_ESC:
        case KEY_CTRL_Q:
          return Step::Leave;
        case KEY_F1:
          // F1 goes back to the first topic and empties the history; with no history it only
          // beeps.
          if (!history_.empty()) return Step::First;
          error_tone();
          continue;
        default:
          break;
      }
      // A remaining key coded at or above KEY_F1 ends the stay and goes to the key filter active
      // before help, if there was one; otherwise it beeps.
      if (key >= KEY_F1) {
        if (filter_active_) {
          handed = key;
          return Step::HandKey;
        }
        error_tone();
        continue;
      }
      if (count == 0) continue;  // nothing to move between
      switch (key) {
        case KEY_TAB:
          chosen = (chosen + 1) % count;
          continue;
        case KEY_SHIFT_TAB:
          // Adding count keeps the value non-negative before the modulo: chosen 0 of 3 gives 2.
          chosen = (chosen + count - 1) % count;
          continue;
        case KEY_HOME:
          chosen = 0;
          continue;
        case KEY_END:
          chosen = count - 1;
          continue;
        case KEY_UP:
          chosen = move_to(hs, chosen, &ScreenHotspot::up, &ScreenHotspot::down);
          continue;
        case KEY_DOWN:
          chosen = move_to(hs, chosen, &ScreenHotspot::down, &ScreenHotspot::up);
          continue;
        case KEY_LEFT:
          chosen = move_to(hs, chosen, &ScreenHotspot::left, &ScreenHotspot::right);
          continue;
        case KEY_RIGHT:
          chosen = move_to(hs, chosen, &ScreenHotspot::right, &ScreenHotspot::left);
          continue;
        default:
          break;
      }
      // Searches forward from the hotspot after the current one, wrapping, for a hot letter equal
      // to the upper-cased key. E.g. with 4 hotspots and chosen 2, it tries 3, 0, 1, then 2
      // itself. No match beeps.
      if (key < 0x100) {
        uint8_t letter = static_cast<uint8_t>(key);
        letter = static_cast<uint8_t>(upper_ascii(static_cast<char>(letter)));
        bool found = false;
        for (int step = 1; step <= count && !found; ++step) {
          int candidate = (chosen + step) % count;
          if (hs[static_cast<size_t>(candidate)].hot_letter == letter) {
            chosen = candidate;
            found = true;
          }
        }
        if (found) continue;
      }
      error_tone();
    }
  }

  HelpState& s_;
  char first_[HELP_TOPIC_NAME_SIZE];
  int row_, column_, width_;
  bool filter_active_;
  History history_;
};

}  // namespace

// Cuts at the first NUL and trims trailing blanks. Dropping the index and the open file makes the
// next stay reload, and the remembered hotspots go with the index.
void set_help_file(std::string_view name) {
  HelpState& s = state();
  std::string n(name.substr(0, name.find('\0')));
  rtrim(n);
  default_ext(n, ".HLP");
  s.file_name = n;
  s.loaded = false;
  s.index = HelpIndex{};
  s.file.reset();
}

const std::string& help_file_name() {
  return state().file_name;
}

int show_help(int row, int column, int width, std::string_view topic) {
  RuntimeSettings& settings = runtime_settings();
  if (row < 1 || row > SCREEN_ROWS) row = 1;
  if (column < 1 || column > SCREEN_COLUMNS) column = 1;
  char first[HELP_TOPIC_NAME_SIZE];
  make_help_topic_name(topic.data(), topic.size(), first);
  // RETURN returns before the key filter is touched.
  if (std::memcmp(first, RETURN_TOPIC, HELP_TOPIC_NAME_SIZE) == 0) return 0;
  if (settings.screen_off) return 0;  // nothing can be shown

  KeyFilter filter = settings.key_filter;
  settings.key_filter = nullptr;  // F1 inside help must not start help again
  HelpState& s = state();
  uint16_t handed = 0;
  std::string error = open_help_file(s);
  if (!error.empty()) {
    help_error_window(error);
  } else {
    Stay stay(s, first, row, column, width, filter != nullptr);
    handed = stay.run();
  }
  // The file is closed after every stay, including a failed open, so only the index lasts between
  // stays.
  s.file.reset();
  settings.key_filter = filter;
  // The filter is restored before it is called with the handed key.
  if (handed != 0 && filter != nullptr) return filter(handed);
  return 0;
}

// The topic is trimmed before the empty check, so an all-blank topic falls back to the form's
// name.
int show_context_help() {
  const HelpContext& context = help_context();
  std::string topic = context.topic;
  rtrim(topic);
  if (topic.empty()) topic = context.form_name;
  return show_help(context.row, context.column, context.width, topic);
}

}  // namespace tvor
