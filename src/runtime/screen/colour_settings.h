// ColourSettings: the 38 attribute bytes of COLORS.CTL (or of the parent shell's
// block at offset 322), the program's window style and colours.
//
// COLORS.CTL layout (the whole file, exactly 38 bytes; anything else is ignored):
//   offset  size  content
//   0       1     window style (frame and shadow bits of the program's windows)
//   1       1     screen border colour (low four bits)
//   2..37   1     text attributes, one per use below
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tvor {

constexpr size_t COLOUR_SETTINGS_SIZE = 38;

// Byte numbers of the uses this program has.
constexpr size_t COLOUR_WINDOW_STYLE = 0;
constexpr size_t COLOUR_BORDER = 1;
constexpr size_t COLOUR_VERSION_INTERIOR = 5;
constexpr size_t COLOUR_VERSION_FRAME = 6;
constexpr size_t COLOUR_MAIN_INTERIOR = 9;
constexpr size_t COLOUR_MAIN_FRAME = 10;
constexpr size_t COLOUR_MAIN_LABELS = 11;
constexpr size_t COLOUR_FIELD = 12;
constexpr size_t COLOUR_FIELD_EDITED = 13;
constexpr size_t COLOUR_ERROR_MESSAGE = 14;
constexpr size_t COLOUR_LIST_INTERIOR = 15;
constexpr size_t COLOUR_LIST_FRAME = 16;
constexpr size_t COLOUR_MAPPING_LIST = 17;
constexpr size_t COLOUR_MAPPING_SCREEN = 18;
constexpr size_t COLOUR_MESSAGE_WINDOW = 37;

// Fixed display constants.
constexpr uint8_t DESKTOP_CHAR = 0xB1;
constexpr uint8_t DESKTOP_ATTRIBUTE = 0x07;
constexpr uint8_t MONO_SHADOW_CHAR = 0xB0;
constexpr uint8_t MONO_SHADOW_ATTRIBUTE = 0x07;

struct ColourSettings {
  std::array<uint8_t, COLOUR_SETTINGS_SIZE> bytes;
  uint8_t operator[](size_t i) const { return bytes[i]; }
};

// The built-in colours.
ColourSettings default_colour_settings();

// The run's colours (the defaults until start-up reads others).
ColourSettings& colour_settings();

// Takes a COLORS.CTL image: only exactly 38 bytes replace the colours.
// Returns 0 when taken, -1 when the size was wrong (colours unchanged).
int take_colour_file(const uint8_t* data, size_t size);

}  // namespace tvor
