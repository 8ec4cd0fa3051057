// The presenter mirrors the 80x25 cell grid onto an xterm-compatible terminal:
// code page 437 to UTF-8, PC attributes to SGR colours, only the cells that
// changed since the last frame, the whole frame in one write.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tvor {

constexpr int GRID_ROWS = 25;
constexpr int GRID_COLUMNS = 80;
constexpr int GRID_BYTES = GRID_ROWS * GRID_COLUMNS * 2;

enum class CursorStyle : uint8_t { Hidden, Underline, Block };

// One picture: cells row by row, each a character then an attribute.
struct ScreenFrame {
  std::array<uint8_t, GRID_BYTES> cells{};
  int cursor_row = 0;  // 0-based
  int cursor_column = 0;
  CursorStyle cursor = CursorStyle::Hidden;
  bool blank = false;  // the idle blanker: nothing is shown
};

// The SGR parameters for a PC attribute: colour with red and blue swapped
// (0-7 to 30-37/40-47, 8-15 to 90-97) and blink; on a terminal without colours
// bold, underline, reverse and hidden instead.
std::string attribute_sgr(uint8_t attribute, bool monochrome);

class Presenter {
 public:
  explicit Presenter(bool monochrome = false) : monochrome_(monochrome) {}

  // The bytes that bring the terminal from the last frame to `next`; the first
  // frame, and the first after invalidate(), is drawn whole.
  std::string render(const ScreenFrame& next);

  // Forgets the last frame (after a resume, a resize or the size notice).
  void invalidate() { valid_ = false; }

  void set_monochrome(bool monochrome) {
    if (monochrome != monochrome_) valid_ = false;
    monochrome_ = monochrome;
  }

 private:
  ScreenFrame last_{};
  bool valid_ = false;
  bool monochrome_ = false;
};

// The text shown instead of the picture on a terminal smaller than 80x25.
std::string too_small_notice(int columns, int rows);

// Sends a frame to the terminal when standard output is one: checks the size
// (a notice instead of a broken picture), picks up resumes and resizes.
void present_frame(const ScreenFrame& frame, bool monochrome);

}  // namespace tvor
