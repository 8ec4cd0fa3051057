// The file selection list: the directory list of the current directory in a
// window beside the field, walking into directories until a file is chosen.
#include "runtime/widgets/file_list.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/ascii_case.h"
#include "platform/dos_namespace.h"
#include "runtime/dos/file_services.h"
#include "runtime/help/help_context.h"
#include "runtime/screen/colour_settings.h"
#include "runtime/screen/window.h"
#include "runtime/startup/options_block.h"
#include "runtime/widgets/file_select.h"
#include "runtime/widgets/pick_list.h"

namespace tvor {
namespace {

constexpr int LIST_WINDOW_WIDTH = 21;
constexpr int LIST_TEXT_WIDTH = 13;
constexpr int LIST_RIGHTMOST_LEFT = 59;  // leaves the shadow's column on the screen
constexpr uint32_t SORT_KEY_LENGTH = 14;
constexpr uint8_t ATTR_NOT_LISTED = ATTR_HIDDEN | ATTR_SYSTEM | ATTR_VOLUME | ATTR_DIRECTORY;

using DirEntry = std::array<uint8_t, DIR_ENTRY_SIZE>;

DirEntry make_entry(char marker, const std::string& text) {
  DirEntry e{};
  e[0] = static_cast<uint8_t>(marker);
  std::memcpy(e.data() + 1, text.data(), std::min<size_t>(text.size(), DIR_ENTRY_SIZE - 1));
  return e;
}

// "NAME.EXT" as it stands; a name without extension gets "." and three blanks.
std::string file_text(const char* name) {
  std::string text = name;
  if (text.find('.') == std::string::npos) text += ".   ";
  return text;
}

void collect(const std::string& pattern, bool directories, std::vector<DirEntry>& out) {
  FindRecord record;
  for (int r = find_first(pattern, record); r == 0; r = find_next(record)) {
    std::string name = record.name;
    if (directories) {
      if (name == ".") continue;
      if (name == ".." || record.attribute == ATTR_DIRECTORY)
        out.push_back(make_entry(DIR_MARKER, name + "\\"));
    } else if ((record.attribute & ATTR_NOT_LISTED) == 0) {
      out.push_back(make_entry(FILE_MARKER, file_text(record.name)));
    }
  }
}

std::string current_directory_text() {
  std::string dir;
  get_dir(0, dir);
  std::string text = std::string(1, current_drive()) + ":\\" + dir;
  if (!dir.empty()) text += '\\';
  return text;
}

// The chosen element's name: a directory without its "\", a file without the
// blanks (and the lone ".") of a missing extension.
std::string entry_name(const uint8_t* element) {
  const char* text = reinterpret_cast<const char*>(element + 1);
  std::string name(text, strnlen(text, DIR_ENTRY_SIZE - 1));
  while (!name.empty() && (name.back() == ' ' || name.back() == '\\')) name.pop_back();
  if (!name.empty() && name.back() == '.' && name != "..") name.pop_back();
  return name;
}

void title(int row, int column, const std::string& pattern) {
  std::string text = "\xB5" + pattern + "\xC6";
  upper_ascii_in_place(text);
  put_text(text.c_str(), row, column + 1, 0, colour_settings()[COLOUR_LIST_FRAME], TF_ATTR);
}

}  // namespace

int build_directory_list(const std::string& pattern, FixedList& list) {
  list_release(list);
  list_init(list, DIR_ENTRY_SIZE);
  std::vector<DirEntry> entries;
  collect("*.*", true, entries);
  collect(pattern, false, entries);
  // Each entry goes before the first one whose key is not below its own, so
  // among equal keys the later found comes first: a stable sort of the
  // entries in reverse order of finding gives the same list.
  std::reverse(entries.begin(), entries.end());
  const uint8_t* collation = options_block().collation;
  std::stable_sort(entries.begin(), entries.end(),
                   [collation](const DirEntry& a, const DirEntry& b) {
                     for (uint32_t i = 0; i < SORT_KEY_LENGTH; ++i) {
                       uint8_t x = collation[a[i]], y = collation[b[i]];
                       if (x != y) return x < y;
                     }
                     return false;
                   });
  for (const DirEntry& e : entries) {
    if (list_append(list, e.data()) == NO_NODE) {
      list_release(list);
      return -1;
    }
  }
  return 0;
}

int show_file_list(const std::string& pattern, std::string& chosen) {
  const HelpContext& anchor = help_context();
  int top = anchor.row < 14 ? anchor.row + 1 : 1;
  int height = anchor.row < 14 ? 24 - anchor.row : anchor.row - 2;
  int left = anchor.column <= 1 ? 1 : std::min(anchor.column, LIST_RIGHTMOST_LEFT);
  const ColourSettings& colours = colour_settings();
  FixedList list;
  list_init(list, DIR_ENTRY_SIZE);
  for (;;) {
    if (build_directory_list(pattern, list) != 0) return SELECT_NO_MEMORY;
    if (list.count == 0) return SELECT_EMPTY_LIST;
    if (anchor.width > 0) {
      put_text(current_directory_text().c_str(), anchor.row, anchor.column, anchor.width,
               colours[COLOUR_FIELD], TF_ATTR | TF_PAD_BLANK);
    }
    SavedArea under;
    open_window(top, left, height, LIST_WINDOW_WIDTH, &under, colours[COLOUR_LIST_FRAME],
                colours[COLOUR_LIST_INTERIOR], "", colours[COLOUR_WINDOW_STYLE]);
    title(top, left, pattern);
    ListBox box;
    box.fixed = &list;
    box.text_start = 1;
    box.text_width = LIST_TEXT_WIDTH;
    box.row = top + 1;
    box.column = left + 2;
    box.height = height - 2;
    box.width = LIST_WINDOW_WIDTH - 4;
    int r = list_box(box);
    restore_area(under);
    if (r == PICK_LEFT) {
      list_release(list);
      return SELECT_LEFT;
    }
    uint32_t position = box.current;
    const uint8_t* element = list_element(list, list_at(list, position));
    std::string name = entry_name(element);
    bool directory = element[0] == static_cast<uint8_t>(DIR_MARKER);
    if (directory) {
      change_dir(name);  // a directory gone meanwhile: the list is shown again where it was
      continue;
    }
    chosen = current_directory_text() + name;
    list_release(list);
    return r == PICK_CHOSEN ? SELECT_CHOSEN : SELECT_CHOSEN_CTRL;
  }
}

}  // namespace tvor
