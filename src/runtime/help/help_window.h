// The help window: places a topic read by help_reader.h next to the help
// area, composes its image over the screen and draws it, and works out where
// its hotspots are on the screen and which hotspot lies next to which. It
// reads no file and no key (help.h runs the stay in help).
//
// Flag bytes of the cells:
// - one-byte cells: 0x20 transparent: a blank lets the character under the
//   window show through; with 0x20 set and 0x40 clear the attribute is the
//   one under the window, with 0x04 adding intensity, 0x08 blink and 0x02
//   exchanging foreground and background;
// - two-byte cells: used only on monochrome displays, recoded as
//   ((f >> 2) & 0x0C) | ((f >> 3) & 0x01) | ((f >> 5) & 0x02): 0x04 adds
//   intensity, 0x08 blink, 0x02 exchanges the colours and 0x01 underlines,
//   before the monochrome mapping.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/help/help_reader.h"

namespace tvor {

// The top left corner of a topic's window: fixed, or beside the help area
// (right of it, else left of it, else centred around column 41; below it,
// else above it, else centred around row 13). Always inside the screen.
struct HelpPlacement {
  int top = 1;
  int left = 1;
};
HelpPlacement place_help_window(const HelpTopic& topic, int row, int column, int width);

// A hotspot as shown: its screen position, both looks, and its neighbours
// (indexes into the list, -1 for none).
struct ScreenHotspot {
  int row = 0;
  int column = 0;
  int length = 0;
  uint8_t normal = 0;
  uint8_t selected = 0;
  uint8_t hot_letter = ' ';
  char topic[HELP_TOPIC_NAME_SIZE] = {};
  int up = -1;
  int down = -1;
  int left = -1;
  int right = -1;
};

// The two-byte cells' flag byte in the one-byte cells' modifier bits.
uint8_t recode_help_flag(uint8_t flag);

// Draws the window image at `at` over what is on the screen and returns its
// hotspots with their screen positions, looks and hot letters.
std::vector<ScreenHotspot> draw_help_topic(const HelpTopic& topic, HelpPlacement at);

// The selected look of a hotspot whose normal look is `normal`.
uint8_t selected_hotspot_attribute(uint8_t selected, uint8_t normal);

// Fills in the up, down, left and right neighbours of every hotspot.
void link_hotspot_neighbours(std::vector<ScreenHotspot>& hotspots);

// Shows a hotspot in its selected or its normal look.
void show_hotspot(const ScreenHotspot& hotspot, bool selected);

}  // namespace tvor
