/*
 * Places a topic's window beside the help area, composes each row over what is already on the
 * screen, and builds the list of hotspots with their screen positions, looks and hot letters.
 * Because each hotspot's normal look is read back from the screen, the list can only be made after
 * its row has been drawn. link_hotspot_neighbours then stores up, down, left and right moves as
 * indexes into that list, so the list must not be reordered afterwards. show_hotspot repaints just
 * the attributes of one hotspot to mark it as selected or not.
 */
#include "runtime/help/help_window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/ascii_case.h"
#include "runtime/screen/screen.h"
#include "runtime/startup/runtime_settings.h"

namespace tvor {

namespace {

// Keeps bits 0x88 and swaps the low three bits of foreground and background: 0x1E becomes 0x08 |
// 0x60 | 0x01 = 0x69.
uint8_t swap_colours(uint8_t a) {
  return static_cast<uint8_t>((a & 0x88) | ((a & 0x07) << 4) | ((a >> 4) & 0x07));
}

// Applies the modifier bits 0x04 intensity, 0x08 blink, 0x02 exchange.
uint8_t modify(uint8_t attribute, uint8_t bits) {
  if (bits & HELP_FLAG_BRIGHT) attribute |= 0x08;
  if (bits & HELP_FLAG_BLINK) attribute |= 0x80;
  if (bits & HELP_FLAG_SWAP) attribute = swap_colours(attribute);
  return attribute;
}

// Keeps the whole window on screen: if the screen has 80 columns and the window is 30 wide, its
// left edge ends up between 1 and 51.
int clamp_start(int start, int size, int screen) {
  return std::clamp(start, 1, screen - size + 1);
}

}  // namespace

HelpPlacement place_help_window(const HelpTopic& topic, int row, int column, int width) {
  const int h = topic.height;
  const int w = topic.width;
  HelpPlacement at;
  if (topic.fixed) {
    at.top = topic.top;
    at.left = topic.left;
  } else {
    // Right of the help area if the window fits there, otherwise left of it, otherwise centred:
    // with column 10, width 20 and a window 40 wide, column 30 is chosen if 10 + 20 + 39 does not
    // pass the last column.
    if (column + width + w - 1 <= SCREEN_COLUMNS)
      at.left = column + width;
    else if (column - w >= 1)
      at.left = column - w;
    else
      at.left = 41 - w / 2;
    // Rows row+1 to row+h must all be on the screen for the window to go below the help area.
    if (row + h < SCREEN_ROWS + 1)
      at.top = row + 1;
    else if (row - h >= 1)
      at.top = row - h;
    else
      at.top = 13 - h / 2;
  }
  // A fixed place (or an odd help area) never puts any of the window off the screen.
  at.top = clamp_start(at.top, h, SCREEN_ROWS);
  at.left = clamp_start(at.left, w, SCREEN_COLUMNS);
  return at;
}

// Moves flag bits 0x30 to 0x0C, 0x08 to 0x01 and 0x40 to 0x02: for example, 0x48 becomes 0x03.
uint8_t recode_help_flag(uint8_t f) {
  return static_cast<uint8_t>(((f >> 2) & 0x0C) | ((f >> 3) & 0x01) | ((f >> 5) & 0x02));
}

uint8_t selected_hotspot_attribute(uint8_t selected, uint8_t normal) {
  // If the literal bit is set, the selected byte is itself the attribute; otherwise its bits
  // modify the normal look.
  uint8_t look = (selected & HELP_SELECT_LITERAL) ? selected : modify(normal, selected);
  // The fallbacks make sure a selected hotspot always looks different: a look like 0x77, unchanged
  // by swapping, ends as 0x70.
  if (look == normal) look = swap_colours(normal);  // reverse video
  if (look == normal) look = normal == 0x70 ? 0x07 : 0x70;
  return look;
}

std::vector<ScreenHotspot> draw_help_topic(const HelpTopic& topic, HelpPlacement at) {
  const bool mono = (runtime_settings().display_class & MONO_ATTRIBUTES) != 0;
  const size_t width = static_cast<size_t>(topic.width);
  std::vector<uint8_t> under(2 * width);
  std::vector<uint8_t> cells(2 * width);
  for (int r = 0; r < topic.height; ++r) {
    const int row = at.top + r;
    // The buffer is cleared before each row is read into it.
    std::fill(under.begin(), under.end(), 0);
    // The cells already on the screen are read so that transparent cells can take their character
    // or attribute.
    read_cells(row, at.left, topic.width, under.data());
    for (size_t c = 0; c < width; ++c) {
      size_t i = static_cast<size_t>(r) * width + c;
      uint8_t ch = topic.characters[i];
      uint8_t attribute = topic.attributes[i];
      uint8_t flag = topic.flags[i];
      if (topic.cell_size == 1) {
        if (flag & HELP_FLAG_TRANSPARENT) {
          if (ch == ' ') ch = under[2 * c];
          if (!(flag & HELP_FLAG_OWN_ATTRIBUTE)) attribute = modify(under[2 * c + 1], flag);
        }
      } else if (mono) {
        uint8_t bits = recode_help_flag(flag);
        attribute = modify(attribute, bits);
        // Keeps bits 0x88 and sets the colour bits to 0x01, which the monochrome mapping turns
        // into an underline.
        if (bits & HELP_FLAG_UNDERLINE) attribute = static_cast<uint8_t>((attribute & 0x88) | 0x01);
      }
      cells[2 * c] = ch;
      cells[2 * c + 1] = attribute;  // put_text maps it for a monochrome display
    }
    put_text(cells.data(), row, at.left, topic.width, 0, TF_CELLS);
  }

  std::vector<ScreenHotspot> shown;
  for (const HelpHotspotRecord& h : topic.hotspots) {
    ScreenHotspot s;
    // Hotspot positions count from 1 inside the window: at top 5, a hotspot on row 1 lies on
    // screen row 5.
    s.row = at.top + h.row - 1;
    s.column = at.left + h.column - 1;
    s.length = h.length;
    std::memcpy(s.topic, h.topic, HELP_TOPIC_NAME_SIZE);
    // The look is read from the screen after drawing, so it already includes any transparency or
    // monochrome change.
    s.normal = read_attribute(s.row, s.column);
    s.selected = selected_hotspot_attribute(h.selected, s.normal);
    uint8_t letter = h.hot_letter;
    // A blank hot letter is replaced by the first non-blank character of the hotspot's text, then
    // made uppercase.
    if (letter == ' ') {
      uint8_t text[SCREEN_COLUMNS] = {};
      int n = read_chars(s.row, s.column, s.length, text);
      for (int k = 0; k < n; ++k) {
        if (text[k] != ' ') {
          letter = text[k];
          break;
        }
      }
    }
    letter = static_cast<uint8_t>(upper_ascii(static_cast<char>(letter)));
    s.hot_letter = letter;
    shown.push_back(s);
  }
  return shown;
}

namespace {

bool spans_overlap(const ScreenHotspot& a, const ScreenHotspot& b) {
  // Inclusive column ranges: columns 10–14 and 14–20 overlap, but 10–14 and 15–20 do not.
  return a.column <= b.column + b.length - 1 && b.column <= a.column + a.length - 1;
}

// The distance measure between hotspots in different directions: rows count
// as much as 80/25 columns, as on the screen.
double distance(const ScreenHotspot& a, const ScreenHotspot& b) {
  // One row counts as 3.2 columns: a hotspot one row away scores 10.24, while one three columns
  // away on the same row scores 9 and counts as nearer.
  double dr = (b.row - a.row) * 80.0 / 25.0;
  double dc = b.column - a.column;
  return dr * dr + dc * dc;
}

// Among the hotspots other than `self` for which `in_direction` holds, the
// nearest by the measure; -1 when none.
template <typename Pred>
int nearest(const std::vector<ScreenHotspot>& hs, size_t self, Pred in_direction) {
  int best = -1;
  double best_distance = 0;
  for (size_t j = 0; j < hs.size(); ++j) {
    if (j == self || !in_direction(hs[j])) continue;
    double d = distance(hs[self], hs[j]);
    // The comparison is strict, so on equal distance the lower index wins.
    if (best < 0 || d < best_distance) {
      best = static_cast<int>(j);
      best_distance = d;
    }
  }
  return best;
}

}  // namespace

void link_hotspot_neighbours(std::vector<ScreenHotspot>& hs) {
  for (size_t i = 0; i < hs.size(); ++i) {
    ScreenHotspot& a = hs[i];
    a.up = a.down = a.left = a.right = -1;
    int nearest_right = -1, nearest_left = -1, leftmost = -1, rightmost = -1;
    int up = -1, down = -1;
    for (size_t j = 0; j < hs.size(); ++j) {
      if (j == i) continue;
      const ScreenHotspot& b = hs[j];
      const int jj = static_cast<int>(j);
      // On the same row, the nearest hotspots to the right and to the left are tracked, and the
      // leftmost and rightmost are kept for wrapping round.
      if (b.row == a.row) {
        if (b.column > a.column && (nearest_right < 0 || b.column < hs[nearest_right].column))
          nearest_right = jj;
        if (b.column < a.column && (nearest_left < 0 || b.column > hs[nearest_left].column))
          nearest_left = jj;
        if (leftmost < 0 || b.column < hs[leftmost].column) leftmost = jj;
        if (rightmost < 0 || b.column > hs[rightmost].column) rightmost = jj;
      }
      // An up or down move only goes to a hotspot whose columns overlap this one's.
      if (b.row != a.row && spans_overlap(a, b)) {
        // The nearest row; on equal rows the nearer column.
        auto better = [&](int current) {
          if (current < 0) return true;
          const ScreenHotspot& c = hs[current];
          int dr_b = std::abs(b.row - a.row), dr_c = std::abs(c.row - a.row);
          if (dr_b != dr_c) return dr_b < dr_c;
          return std::abs(b.column - a.column) < std::abs(c.column - a.column);
        };
        if (b.row < a.row && better(up)) up = jj;
        if (b.row > a.row && better(down)) down = jj;
      }
    }
    // On a row the movement wraps round: past the last hotspot to the first.
    a.right = nearest_right >= 0 ? nearest_right : leftmost;
    a.left = nearest_left >= 0 ? nearest_left : rightmost;
    a.up = up;
    a.down = down;
    const int row = a.row, column = a.column;
    // Without an overlapping hotspot above or below, the nearest hotspot in that direction by the
    // distance measure is used; up or down stays -1 if there is no such hotspot.
    if (a.up < 0) a.up = nearest(hs, i, [&](const ScreenHotspot& b) { return b.row < row; });
    if (a.down < 0) a.down = nearest(hs, i, [&](const ScreenHotspot& b) { return b.row > row; });
    if (a.left < 0)
      a.left = nearest(hs, i, [&](const ScreenHotspot& b) { return b.column < column; });
    if (a.right < 0)
      a.right = nearest(hs, i, [&](const ScreenHotspot& b) { return b.column > column; });
    // As a last resort, left and right go to the nearest other hotspot of any kind; a lone hotspot
    // keeps -1.
    if (a.left < 0) a.left = nearest(hs, i, [](const ScreenHotspot&) { return true; });
    if (a.right < 0) a.right = nearest(hs, i, [](const ScreenHotspot&) { return true; });
  }
}

void show_hotspot(const ScreenHotspot& hotspot, bool selected) {
  // Text mode TF_ATTR with an empty string changes only the attributes of `length` cells, so the
  // characters stay as drawn.
  put_text("", hotspot.row, hotspot.column, hotspot.length,
           selected ? hotspot.selected : hotspot.normal, TF_ATTR);
}

}  // namespace tvor
