// The screen grid and windows, read back from the grid.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/screen/colour_settings.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/window.h"
#include "runtime/startup/runtime_settings.h"

namespace tvor {
namespace {

// Resets the settings and the grid before each test and the settings again after it, so a changed
// display_class or screen_off cannot leak into the next test; rows and columns are 1-based.
class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_settings() = RuntimeSettings{};
    reset_screen();
  }
  void TearDown() override { runtime_settings() = RuntimeSettings{}; }
  // Turns the 1-based column into a string index, so chars(3, 76, 5) takes indices 75 to 79.
  static std::string chars(int row, int column, int n) {
    return screen_row_text(row).substr(static_cast<size_t>(column - 1), static_cast<size_t>(n));
  }
  static void fill_row(int row, char c, uint8_t attribute) {
    std::string line(80, c);
    put_text(line.c_str(), row, 1, 80, attribute, TF_ATTR);
  }
};

TEST_F(ScreenTest, PutTextPaddingVariants) {
  struct Case {
    const char* name;
    unsigned flags;
    const char* expect;  // cells 1 to 6 of row 1 after writing "abc" with length 6 over "xxxxxx"
  };
  const Case cases[] = {
      {"pad blank", TF_ATTR | TF_PAD_BLANK, "abc   "},
      {"pad repeat", TF_ATTR | TF_PAD_REPEAT, "abcccc"},
      {"no padding keeps characters", TF_ATTR, "abcxxx"},
  };
  for (const Case& c : cases) {
    reset_screen();
    fill_row(1, 'x', 0x07);
    // "abc" is given a length of 6: pad blank fills cells 4 to 6 with spaces, pad repeat repeats
    // the last character, and no padding leaves the old x characters.
    put_text("abc", 1, 1, 6, 0x1E, c.flags);
    EXPECT_EQ(chars(1, 1, 6), c.expect) << c.name;
    // In every variant the attribute covers all six cells of the length, while cell 7 keeps the
    // attribute of the fill.
    for (int col = 1; col <= 6; ++col) EXPECT_EQ(screen_attribute_at(1, col), 0x1E) << c.name;
    EXPECT_EQ(screen_attribute_at(1, 7), 0x07) << c.name;
  }
}

TEST_F(ScreenTest, PutTextCutsAndIgnoresOffScreenPositions) {
  fill_row(3, '.', 0x07);
  // From column 78 only three columns are left, so "ABC" is written and the rest of the text is
  // cut off.
  put_text("ABCDEFGHIJ", 3, 78, 10, 0x70, TF_ATTR);
  EXPECT_EQ(chars(3, 76, 5), "..ABC");
  // Row 0, column 0, column 81 and row 26 all lie outside the 80 by 25 grid and write nothing.
  put_text("Z", 0, 5, 1, 0x70, TF_ATTR);
  put_text("Z", 3, 0, 1, 0x70, TF_ATTR);
  put_text("Z", 3, 81, 1, 0x70, TF_ATTR);
  put_text("Z", 26, 1, 1, 0x70, TF_ATTR);
  EXPECT_EQ(screen_row_text(3).find('Z'), std::string::npos);
  // A one-character string with TF_PAD_REPEAT and length 52 fills columns 15 to 66 with 0xC4;
  // column 67 keeps the blank left by reset.
  uint8_t sep[2] = {0xC4, 0};
  put_text(sep, 9, 15, 52, 0x1F, TF_ATTR | TF_PAD_REPEAT);
  EXPECT_EQ(screen_row_text(9).substr(14, 52), std::string(52, '\xC4'));
  EXPECT_EQ(screen_char_at(9, 67), ' ');
}

TEST_F(ScreenTest, PutTextAttributeOptions) {
  struct Case {
    const char* name;
    uint8_t cell_attribute;
    uint8_t given;
    unsigned flags;
    uint8_t expect;
  };
  // Worked values: keep background combines the given foreground A with the cell's background 4 to
  // give 0x4A; bright sets 0x08 (0x17 to 0x1F); blink sets 0x80; swap exchanges the colour bits
  // but leaves intensity and blink in place (0x9E to 0xE9); bright applied before swap turns 0x17
  // into 0x1F and then 0x79.
  const Case cases[] = {
      {"no attribute option keeps the cell's", 0x4E, 0x1F, 0, 0x4E},
      {"keep background takes the foreground", 0x4E, 0x1A, TF_KEEP_BG, 0x4A},
      {"attribute with keep background gives black background", 0x4E, 0x1A, TF_ATTR | TF_KEEP_BG, 0x0A},
      {"bright", 0x17, 0x00, TF_BRIGHT, 0x1F},
      {"blink", 0x17, 0x00, TF_BLINK, 0x97},
      {"swap keeps intensity and blink", 0x9E, 0x00, TF_SWAP, 0xE9},
      {"bright before swap", 0x17, 0x00, TF_BRIGHT | TF_SWAP, 0x79},
  };
  for (const Case& c : cases) {
    fill_row(2, ' ', c.cell_attribute);
    put_text("q", 2, 10, 1, c.given, c.flags);
    EXPECT_EQ(screen_attribute_at(2, 10), c.expect) << c.name;
    EXPECT_EQ(screen_char_at(2, 10), 'q') << c.name;
  }
}

TEST_F(ScreenTest, HolesAndCells) {
  fill_row(4, '-', 0x07);
  // With TF_HOLES a zero byte skips its cell, leaving both the character and the attribute; column
  // 2 keeps '-' and 0x07.
  const char text[] = {'a', 0, 'b', 0};
  put_text(text, 4, 1, 3, 0x1F, TF_ATTR | TF_HOLES);
  EXPECT_EQ(chars(4, 1, 4), "a-b-");
  EXPECT_EQ(screen_attribute_at(4, 2), 0x07);
  // TF_CELLS reads character/attribute pairs: the zero character leaves '-' but still writes its
  // attribute 0x2A, unless TF_HOLES is also set, in which case the attribute stays 0x07.
  const uint8_t cells[] = {'X', 0x4F, 0, 0x2A, 'Y', 0x30};
  put_text(cells, 4, 10, 3, 0, TF_CELLS);
  EXPECT_EQ(chars(4, 10, 3), "X-Y");
  EXPECT_EQ(screen_attribute_at(4, 11), 0x2A);
  put_text(cells, 4, 20, 3, 0, TF_CELLS | TF_HOLES);
  EXPECT_EQ(screen_attribute_at(4, 21), 0x07);
}

TEST_F(ScreenTest, MonochromeMapping) {
  struct Case {
    uint8_t in;
    uint8_t out;
  };
  const Case cases[] = {{0x1F, 0x0F}, {0x4B, 0x0F}, {0x70, 0x70}, {0x07, 0x07},
                        {0x11, 0x00}, {0x01, 0x01}, {0x7F, 0x78}, {0x9E, 0x8F},
                        {0x70 | 0x80, 0xF0}, {0x40, 0x70}};
  EXPECT_EQ(map_attribute(0x1F), 0x1F) << "colour displays map nothing";
  // Mapping applies only after display_class becomes MONO_ATTRIBUTES; mapping a result a second
  // time must not change it.
  runtime_settings().display_class = MONO_ATTRIBUTES;
  for (const Case& c : cases) {
    EXPECT_EQ(map_attribute(c.in), c.out) << std::hex << int(c.in);
    EXPECT_EQ(map_attribute(map_attribute(c.in)), c.out) << "stable " << std::hex << int(c.in);
  }
}

TEST_F(ScreenTest, HalfBlocksOnlyWhenBackgroundsDiffer) {
  // The window covers rows 5 to 10 and columns 10 to 29. Because the frame background 0 differs
  // from the fill background 4, the inner edge columns 11 and 28 get half-block characters with
  // attribute 0x40; when both backgrounds match, they stay blank in the fill attribute.
  draw_window(5, 10, 6, 20, 0x0E, 0x4B, 0);
  EXPECT_EQ(screen_char_at(5, 10), 0xC9);
  EXPECT_EQ(screen_char_at(6, 11), 0xDD);
  EXPECT_EQ(screen_attribute_at(6, 11), 0x40);
  EXPECT_EQ(screen_char_at(6, 28), 0xDE);
  EXPECT_EQ(screen_attribute_at(6, 28), 0x40);
  EXPECT_EQ(screen_attribute_at(6, 12), 0x4B);
  reset_screen();
  draw_window(5, 10, 6, 20, 0x1F, 0x1F, 0);
  EXPECT_EQ(screen_char_at(6, 11), ' ');
  EXPECT_EQ(screen_attribute_at(6, 11), 0x1F);
}

TEST_F(ScreenTest, FrameCharactersByStyle) {
  struct Case {
    unsigned style;
    uint8_t top_left, horizontal, vertical, bottom_right;
  };
  const Case cases[] = {{0, 0xC9, 0xCD, 0xBA, 0xBC},
                        {WS_SINGLE_H, 0xD6, 0xC4, 0xBA, 0xBD},
                        {WS_SINGLE_V, 0xD5, 0xCD, 0xB3, 0xBE},
                        {WS_SINGLE_H | WS_SINGLE_V, 0xDA, 0xC4, 0xB3, 0xD9},
                        {WS_TEE_TOP, 0xCB, 0xCD, 0xBA, 0xBC},
                        {WS_TEE_TOP | WS_SINGLE_H | WS_SINGLE_V, 0xC2, 0xC4, 0xB3, 0xD9}};
  for (const Case& c : cases) {
    reset_screen();
    // Rows 2 to 5 and columns 2 to 7, so (2, 7) is the top-right corner and (5, 7) the
    // bottom-right corner.
    draw_window(2, 2, 4, 6, 0x1F, 0x1F, c.style);
    EXPECT_EQ(screen_char_at(2, 2), c.top_left) << c.style;
    // With WS_TEE_TOP the top-right cell must equal the top-left character; otherwise the cell is
    // compared with itself, so nothing is checked.
    EXPECT_EQ(screen_char_at(2, 7), c.style & WS_TEE_TOP ? c.top_left : screen_char_at(2, 7));
    EXPECT_EQ(screen_char_at(2, 4), c.horizontal) << c.style;
    EXPECT_EQ(screen_char_at(5, 4), c.horizontal) << c.style;
    EXPECT_EQ(screen_char_at(3, 2), c.vertical) << c.style;
    EXPECT_EQ(screen_char_at(4, 7), c.vertical) << c.style;
    EXPECT_EQ(screen_char_at(5, 7), c.bottom_right) << c.style;
  }
}

TEST_F(ScreenTest, FrameOnlyAndNoFillLeaveCells) {
  fill_row(3, 'z', 0x2A);
  fill_row(2, 'z', 0x2A);
  // The frame characters are drawn, but its cells keep their old attribute 0x2A, and the interior
  // keeps 'z'.
  draw_window(2, 1, 3, 10, 0x1F, 0x1F, WS_FRAME_ONLY | WS_NO_FILL);
  EXPECT_EQ(screen_char_at(2, 1), 0xC9);
  EXPECT_EQ(screen_attribute_at(2, 1), 0x2A);
  EXPECT_EQ(screen_char_at(3, 5), 'z');
  EXPECT_EQ(screen_attribute_at(3, 5), 0x2A);
}

TEST_F(ScreenTest, ColourShadowDarkens) {
  struct Case {
    const char* name;
    uint8_t ch;
    uint8_t attribute;
    uint8_t expect;
  };
  // The shadow keeps each character and darkens its attribute, for example 0x1E to 0x08 and 0x0F
  // to 0x07, while full and half blocks go to 0x00.
  const Case cases[] = {
      {"yellow", 'a', 0x1E, 0x08}, {"light cyan", 'a', 0x4B, 0x03}, {"full block", 0xDB, 0x1F, 0x00},
      {"grey", 'a', 0x17, 0x08},   {"white", 'a', 0x0F, 0x07},      {"half block", 0xDF, 0x2E, 0x00},
  };
  for (const Case& c : cases) {
    reset_screen();
    for (int r = 1; r <= 25; ++r) {
      std::string line(80, static_cast<char>(c.ch));
      put_text(line.c_str(), r, 1, 80, c.attribute, TF_ATTR);
    }
    // The window covers rows 5 to 8 and columns 5 to 14; its shadow is column 15 from row 6 down
    // and row 9 from column 6 across, so (5, 15) and (9, 5) stay unshaded.
    draw_window(5, 5, 4, 10, 0x1F, 0x1F, WS_SHADOW);
    EXPECT_EQ(screen_attribute_at(6, 15), c.expect) << c.name << " right side";
    EXPECT_EQ(screen_attribute_at(9, 6), c.expect) << c.name << " bottom";
    EXPECT_EQ(screen_attribute_at(9, 15), c.expect) << c.name << " corner";
    EXPECT_EQ(screen_char_at(9, 6), c.ch) << c.name;
    EXPECT_EQ(screen_attribute_at(5, 15), c.attribute) << c.name << " top row unshaded";
    EXPECT_EQ(screen_attribute_at(9, 5), c.attribute) << c.name << " left column unshaded";
  }
}

TEST_F(ScreenTest, MonochromeShadowUsesLightShade) {
  runtime_settings().display_class = MONO_ATTRIBUTES;
  // On a monochrome display the shadow cells take MONO_SHADOW_CHAR and MONO_SHADOW_ATTRIBUTE
  // instead of being darkened, and the fill 0x1F is mapped to 0x0F.
  draw_window(5, 5, 4, 10, 0x1F, 0x1F, WS_SHADOW);
  EXPECT_EQ(screen_char_at(7, 15), MONO_SHADOW_CHAR);
  EXPECT_EQ(screen_attribute_at(7, 15), MONO_SHADOW_ATTRIBUTE);
  EXPECT_EQ(screen_char_at(9, 10), MONO_SHADOW_CHAR);
  EXPECT_EQ(screen_attribute_at(6, 6), 0x0F);
}

TEST_F(ScreenTest, ShadowedWindowRestoresCompletely) {
  for (int r = 1; r <= 25; ++r) {
    std::string line(80, static_cast<char>('A' + r));
    put_text(line.c_str(), r, 1, 80, static_cast<uint8_t>(r), TF_ATTR);
  }
  set_cursor(3, 4);
  cursor_insert();
  std::string before[26];
  uint8_t before_attr[26][81];
  for (int r = 1; r <= 25; ++r) {
    before[r] = screen_row_text(r);
    for (int c = 1; c <= 80; ++c) before_attr[r][c] = screen_attribute_at(r, c);
  }
  SavedArea area;
  open_window(10, 20, 8, 30, &area, 0x1F, 0x4B, "Title", WS_SHADOW);
  // The saved area is the 8 by 30 window plus one shadow row and one shadow column, at two bytes
  // per cell, after a header.
  EXPECT_EQ(area.bytes.size(), SAVED_AREA_HEADER + 2u * 9 * 31);
  EXPECT_EQ(chars(11, 20 + static_cast<int>(centre_offset(30, "Title")), 5), "Title");
  set_cursor(12, 22);
  cursor_block();
  // Restoring must put back every character and attribute and also the cursor position and shape
  // that held when the window opened.
  restore_area(area);
  for (int r = 1; r <= 25; ++r) {
    EXPECT_EQ(screen_row_text(r), before[r]) << "row " << r;
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(screen_attribute_at(r, c), before_attr[r][c]) << r << "," << c;
  }
  EXPECT_EQ(cursor_row(), 3);
  EXPECT_EQ(cursor_column(), 4);
  EXPECT_EQ(cursor_shape(), CURSOR_INSERT);
}

TEST_F(ScreenTest, RestoreRemapsWhenDisplayTurnedMonochrome) {
  put_text("hi", 1, 1, 2, 0x1F, TF_ATTR);
  SavedArea area;
  save_area(1, 1, 1, 2, area);
  put_text("zz", 1, 1, 2, 0x70, TF_ATTR);
  runtime_settings().display_class = MONO_ATTRIBUTES;
  // The restore applies the monochrome mapping to the saved attributes, so 0x1F comes back as
  // 0x0F.
  restore_area(area);
  EXPECT_EQ(chars(1, 1, 2), "hi");
  EXPECT_EQ(screen_attribute_at(1, 1), 0x0F);
}

TEST_F(ScreenTest, AreaDefaultsAndReads) {
  SavedArea area;
  // A zero size saves the whole 80 by 25 screen; from (24, 79) a zero size reaches only the screen
  // edge, giving 2 by 2 cells.
  save_area(0, 0, 0, 0, area);
  EXPECT_EQ(area.bytes.size(), SAVED_AREA_HEADER + 2u * 80 * 25);
  save_area(24, 79, 0, 0, area);
  EXPECT_EQ(area.bytes.size(), SAVED_AREA_HEADER + 2u * 2 * 2);
  // The 5 by 20 clear from (24, 70) is cut at the bottom and right edges; row 23 is untouched.
  clear_area(24, 70, 5, 20, 0x4F);
  EXPECT_EQ(screen_attribute_at(25, 80), 0x4F);
  EXPECT_EQ(screen_attribute_at(23, 80), 0x07);
  // A length of 0 writes the text up to the screen edge, so columns 77 to 80 hold "hell", and a
  // read of 10 characters returns only those 4.
  put_text("hello", 7, 77, 0, 0x1F, TF_ATTR);
  uint8_t buffer[16] = {};
  EXPECT_EQ(read_chars(7, 77, 10, buffer), 4);
  EXPECT_EQ(std::memcmp(buffer, "hell", 4), 0);
  EXPECT_EQ(read_cells(7, 78, 2, buffer), 2);
  EXPECT_EQ(buffer[0], 'e');
  EXPECT_EQ(buffer[1], 0x1F);
  EXPECT_EQ(read_attribute(7, 77), 0x1F);
  // Cells off the grid read back as 0xFF.
  EXPECT_EQ(read_attribute(7, 81), 0xFF);
  EXPECT_EQ(read_attribute(0, 1), 0xFF);
}

TEST_F(ScreenTest, ComputingHelpers) {
  // Both expectations match (width − length + 1) / 2 in 16-bit unsigned arithmetic: (54 − 17 + 1)
  // / 2 = 19, and 4 − 16 + 1 wraps to 0xFFF5, which halves to 0x7FFA.
  EXPECT_EQ(centre_offset(54, "The TALVORA Voren"), 19u);
  EXPECT_EQ(centre_offset(4, "too long a title"), 0x7FFAu) << "16-bit unsigned arithmetic";
  // Columns outside 1 to 80 give 0, a zero width gives 1, and a width running past column 80 is
  // cut: from column 75 only 6 columns fit.
  EXPECT_EQ(fit_width(0, 10), 0);
  EXPECT_EQ(fit_width(81, 10), 0);
  EXPECT_EQ(fit_width(5, 0), 1);
  EXPECT_EQ(fit_width(75, 10), 6);
  EXPECT_EQ(fit_width(5, 10), 10);
  // Equal backgrounds give 0; backgrounds 4 and 1 give 0x41, the same pairing as the half-block
  // edges.
  EXPECT_EQ(pair_attribute(0x1F, 0x1E), 0);
  EXPECT_EQ(pair_attribute(0x4F, 0x1E), 0x41);
}

TEST_F(ScreenTest, ScreenOffTouchesNothing) {
  put_text("keep", 1, 1, 0, 0x1F, TF_ATTR);
  // While the screen is off, writes, clears, windows and saves do nothing, reads give 0xFF and the
  // cursor shape stays fixed, yet set_cursor still records the position and mapping does not
  // apply.
  runtime_settings().screen_off = true;
  put_text("XXXX", 1, 1, 0, 0x70, TF_ATTR);
  clear_area(0, 0, 0, 0, 0x70);
  open_window(1, 1, 10, 10, nullptr, 0x1F, 0x1F, "t", WS_DESKTOP | WS_SHADOW);
  SavedArea area;
  save_area(1, 1, 2, 2, area);
  EXPECT_TRUE(area.bytes.empty());
  EXPECT_EQ(read_attribute(1, 1), 0xFF);
  uint16_t shape = cursor_shape();
  cursor_block();
  EXPECT_EQ(cursor_shape(), shape);
  set_cursor(5, 6);
  EXPECT_EQ(cursor_row(), 5);
  EXPECT_EQ(map_attribute(0x1F), 0x1F);
  runtime_settings().screen_off = false;
  EXPECT_EQ(chars(1, 1, 4), "keep");
  EXPECT_EQ(screen_attribute_at(1, 1), 0x1F);
}

TEST_F(ScreenTest, DesktopPaintsWholeScreen) {
  // WS_DESKTOP paints all 25 rows with DESKTOP_CHAR and DESKTOP_ATTRIBUTE before the window is
  // drawn over rows 8 to 17 and columns 27 to 54.
  open_window(8, 27, 10, 28, nullptr, 0x0E, 0x4B, nullptr, 0x08 | WS_DESKTOP);
  EXPECT_EQ(screen_char_at(1, 1), DESKTOP_CHAR);
  EXPECT_EQ(screen_attribute_at(25, 80), DESKTOP_ATTRIBUTE);
  EXPECT_EQ(screen_char_at(8, 27), 0xC9);
  // Column 55 lies just right of the window, so (12, 55) is a shadow cell over the desktop.
  EXPECT_EQ(screen_attribute_at(12, 55), 0x08) << "shadow over the desktop";
}

}  // namespace
}  // namespace tvor
