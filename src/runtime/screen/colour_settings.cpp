/*
 * Keeps the run's colours in one function-local static, filled from the built-in table on first
 * use. They are replaced whole by a COLORS.CTL image of exactly COLOUR_SETTINGS_SIZE bytes, while
 * a null pointer or any other size leaves them unchanged.
 */
#include "runtime/screen/colour_settings.h"

#include <cstring>

namespace tvor {

ColourSettings default_colour_settings() {
  return ColourSettings{{0x08, 0x00, 0x70, 0x07, 0x0F, 0x4B, 0x0E, 0x70, 0x07, 0x1F,
                         0x1F, 0x1B, 0x1E, 0x70, 0x4F, 0x07, 0x0E, 0x70, 0x07, 0x0F,
                         0x70, 0x0E, 0x0E, 0x3F, 0x3F, 0x31, 0x70, 0x1F, 0x1F, 0x70,
                         0x1B, 0x4F, 0x4F, 0x4F, 0x70, 0x47, 0x4F, 0x4F}};
}

ColourSettings& colour_settings() {
  static ColourSettings colours = default_colour_settings();
  return colours;
}

int take_colour_file(const uint8_t* data, size_t size) {
  if (data == nullptr || size != COLOUR_SETTINGS_SIZE) return -1;
  std::memcpy(colour_settings().bytes.data(), data, COLOUR_SETTINGS_SIZE);
  return 0;
}

}  // namespace tvor
