#include "session/screens/plan_window.h"

#include <algorithm>

#include "platform/codepage437.h"
#include "runtime/memory/record_list.h"
#include "runtime/screen/colour_settings.h"
#include "runtime/screen/key_codes.h"
#include "runtime/screen/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/window.h"
#include "runtime/widgets/pick_list.h"

namespace tvor {
namespace {

// A line broken at a blank goes on this much further in than it began.
constexpr size_t CONTINUATION_INDENT = 4;

size_t leading_blanks(std::string_view text) {
  const size_t n = text.find_first_not_of(' ');
  return n == std::string_view::npos ? text.size() : n;
}

std::string_view without_leading_blanks(std::string_view text) {
  return text.substr(leading_blanks(text));
}

// The last gap (two blanks or more) after the line's indent at which the
// part before it is at most `width` long; npos when none.
size_t last_gap(std::string_view text, size_t width) {
  const size_t indent = leading_blanks(text);
  for (size_t at = std::min(width, text.size() - 1); at > indent; --at) {
    if (text[at] == ' ' && text[at - 1] != ' ' && at + 1 < text.size() && text[at + 1] == ' ')
      return at;
  }
  return std::string_view::npos;
}

// The last blank after the indent within `width`; npos when none.
size_t last_blank(std::string_view text, size_t width) {
  const size_t indent = leading_blanks(text);
  for (size_t at = std::min(width, text.size() - 1); at > indent; --at)
    if (text[at] == ' ') return at;
  return std::string_view::npos;
}

// F3 closes the window as Esc does.
uint16_t plan_window_key() {
  const uint16_t key = get_key();
  return key == key_f(3) ? KEY_ESC : key;
}

}  // namespace

std::vector<std::string> wrap_plan_line(std::string_view line, int width) {
  const size_t limit = static_cast<size_t>(std::max(width, 1));
  const size_t indent =
      std::min(leading_blanks(line) + CONTINUATION_INDENT, limit / 2);  // room is left to go on
  std::vector<std::string> lines;
  std::string rest(line);
  while (rest.size() > limit) {
    const size_t gap = last_gap(rest, limit);
    const std::string_view after = gap == std::string_view::npos
                                       ? std::string_view()
                                       : without_leading_blanks(std::string_view(rest).substr(gap));
    if (gap != std::string_view::npos && after.size() <= limit) {
      lines.push_back(rest.substr(0, gap));
      if (!after.empty())
        lines.push_back(std::string(limit - after.size(), ' ') + std::string(after));
      return lines;
    }
    if (const size_t blank = last_blank(rest, limit); blank != std::string_view::npos) {
      std::string first = rest.substr(0, blank);
      while (!first.empty() && first.back() == ' ') first.pop_back();
      lines.push_back(first);
      rest = std::string(indent, ' ') +
             std::string(without_leading_blanks(std::string_view(rest).substr(blank)));
    } else {
      lines.push_back(rest.substr(0, limit));
      rest = std::string(indent, ' ') + rest.substr(limit);
    }
  }
  lines.push_back(rest);
  return lines;
}

int show_plan_window(const std::string& text) {
  std::string title;
  VariableList lines;
  list_init(lines);
  size_t from = 0;
  bool first = true;
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    const std::string line = utf8_to_cp437(std::string_view(text).substr(from, end - from));
    from = end + 1;
    if (first) {
      title = line;
      first = false;
      continue;
    }
    for (std::string shown : wrap_plan_line(line, PLAN_TEXT_WIDTH)) {
      if (shown.empty()) shown = " ";  // a list element has a size
      if (list_append(lines, shown.data(), static_cast<uint32_t>(shown.size())) == NO_NODE) {
        list_release(lines);
        return -1;
      }
    }
  }
  const ColourSettings& colours = colour_settings();
  SavedArea under;
  title.resize(std::min<size_t>(title.size(), PLAN_WINDOW_WIDTH - 4));
  // Filled in the colour of the list's lines, so the list needs no edge and
  // every row below the title is a line of the plan.
  open_window(PLAN_WINDOW_ROW, PLAN_WINDOW_COLUMN, PLAN_WINDOW_HEIGHT, PLAN_WINDOW_WIDTH, &under,
              colours[COLOUR_LIST_FRAME], colours[COLOUR_MAPPING_LIST], title.c_str(),
              colours[COLOUR_WINDOW_STYLE]);
  // The list below the title line, inside the frame.
  ListBox box;
  box.variable = &lines;
  box.text_width = PLAN_TEXT_WIDTH;
  box.row = PLAN_WINDOW_ROW + 2;
  box.column = PLAN_WINDOW_COLUMN + 1;
  box.height = PLAN_WINDOW_HEIGHT - 3;
  box.width = PLAN_WINDOW_WIDTH - 2;
  box.read_key = plan_window_key;
  list_box(box);  // any way out of the list closes the window
  restore_area(under);
  screen_refresh();
  list_release(lines);
  return 0;
}

}  // namespace tvor
