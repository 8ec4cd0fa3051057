// The presenter's bytes: code page 437 glyphs, colours, only changed cells.
#include <gtest/gtest.h>

#include <string>

#include "platform/codepage437.h"
#include "platform/presenter.h"

namespace tvor {
namespace {

// Fills every cell pair, character then attribute, with a blank in attribute 0x07; every presenter
// test starts from this frame.
ScreenFrame blank_frame() {
  ScreenFrame f;
  for (size_t i = 0; i < f.cells.size(); i += 2) {
    f.cells[i] = ' ';
    f.cells[i + 1] = 0x07;
  }
  return f;
}

// Row and column count from zero: the cell put at row 2, column 13 below is reached through the
// one-based cursor position 3;14.
void put(ScreenFrame& f, int row, int column, uint8_t ch, uint8_t attribute) {
  size_t i = static_cast<size_t>((row * GRID_COLUMNS + column) * 2);
  f.cells[i] = ch;
  f.cells[i + 1] = attribute;
}

TEST(CodePage437, AgreesWithTheUsualTable) {
  struct Case {
    uint8_t c;
    char16_t u;
  };
  const Case cases[] = {{0x00, 0x20},   {0x01, 0x263A}, {0x1F, 0x25BC}, {'A', 'A'},     {0x7F, 0x2302},
                        {0x80, 0xC7},   {0x9C, 0xA3},   {0xB0, 0x2591}, {0xB1, 0x2592}, {0xC4, 0x2500},
                        {0xC9, 0x2554}, {0xDB, 0x2588}, {0xE1, 0xDF},   {0xFE, 0x25A0}, {0xFF, 0xA0}};
  for (const Case& c : cases) EXPECT_EQ(cp437_to_unicode(c.c), c.u) << int(c.c);
  // Codes below 0x20 cannot round trip: 0x00 shows as U+0020, which comes back as 0x20.
  for (int c = 0x20; c < 0x100; ++c) {
    if (c == 0x7F) continue;
    EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(static_cast<uint8_t>(c))), c) << "round trip " << c;
  }
  EXPECT_EQ(unicode_to_cp437(0x4E2D), -1);
  EXPECT_EQ(unicode_to_cp437(0x0A), -1) << "control codes are keys, not glyphs";
}

// Text the program prints in UTF-8 shown on the screen again.
TEST(CodePage437, Utf8BackToScreenCharacters) {
  std::string every;
  for (int c = 0x20; c < 0x100; ++c)
    if (c != 0x7F) append_utf8(every, cp437_to_unicode(static_cast<uint8_t>(c)));
  const std::string shown = utf8_to_cp437(every);
  // 0x20 to 0xFF is 0xE0 = 224 codes; without 0x7F that leaves 223, each one byte once converted
  // back.
  ASSERT_EQ(shown.size(), 0xE0u - 1);
  for (int c = 0x20, i = 0; c < 0x100; ++c) {
    if (c == 0x7F) continue;
    EXPECT_EQ(static_cast<uint8_t>(shown[static_cast<size_t>(i++)]), c);
  }
  struct Case {
    const char* what;
    std::string text;
    std::string expected;
  };
  // Each malformed or unmappable sequence becomes a single '?', and the bytes around it pass
  // through unchanged.
  const Case cases[] = {
      {"ASCII and its control codes stay", "a\tb", "a\tb"},
      {"a character code page 437 lacks", "x\xE2\x82\xACy", "x?y"},
      {"a sequence cut short", "x\xC3", "x?"},
      {"a lead byte without its follower", "\xC3z", "?z"},
      {"a stray follower", "\x80" "A", "?A"},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8_to_cp437(c.text), c.expected) << c.what;
}

TEST(Presenter, ColoursSwapRedAndBlue) {
  struct Case {
    uint8_t attribute;
    bool mono;
    const char* sgr;
  };
  const Case cases[] = {
      {0x1F, false, "0;97;44"}, {0x4E, false, "0;93;41"}, {0x07, false, "0;37;40"},
      {0x30, false, "0;30;46"}, {0xCB, false, "0;96;41;5"}, {0x70, true, "0;7"},
      {0x0F, true, "0;1"},      {0x01, true, "0;4"},      {0x00, true, "0;8"}, {0x87, true, "0;5"},
  };
  // An attribute keeps the foreground in its low four bits, the background in bits 4 to 6 and
  // blink in bit 7, while SGR numbers the colours with red and blue swapped. For 0x1F, foreground
  // 15 is bright white (97) and background 1 becomes 44. For 0xCB, background 4 becomes 41,
  // foreground 11 becomes 96 and bit 7 adds 5. With mono set, each case yields a single effect
  // code.
  for (const Case& c : cases) EXPECT_EQ(attribute_sgr(c.attribute, c.mono), c.sgr) << std::hex << int(c.attribute);
}

TEST(Presenter, SendsOnlyChangedCells) {
  Presenter presenter;
  ScreenFrame frame = blank_frame();
  std::string first = presenter.render(frame);
  // ESC[2J clears the whole screen, so its presence marks a full redraw.
  EXPECT_NE(first.find("\x1b[2J"), std::string::npos) << "the first frame is drawn whole";
  // Each drawn cell's colour goes out as ESC[0;...m, so the absence of that sequence means no cell
  // was sent.
  EXPECT_EQ(presenter.render(frame).find("\x1b[0;"), std::string::npos) << "nothing changed, no cells";
  put(frame, 2, 13, 0xC9, 0x1F);
  put(frame, 2, 14, 0xCD, 0x1F);
  std::string delta = presenter.render(frame);
  // The two changed cells are adjacent, so one move to 3;14 and one colour change cover both
  // glyphs, which are sent as UTF-8; ESC[0m then resets the colour.
  EXPECT_EQ(delta, "\x1b[?25l\x1b[3;14H\x1b[0;97;44m\xe2\x95\x94\xe2\x95\x90\x1b[0m");
  // invalidate drops the remembered frame, so the next render draws everything again.
  presenter.invalidate();
  EXPECT_NE(presenter.render(frame).find("\x1b[2J"), std::string::npos);
}

TEST(Presenter, CursorAndBlank) {
  Presenter presenter;
  ScreenFrame frame = blank_frame();
  frame.cursor = CursorStyle::Underline;
  frame.cursor_row = 4;
  frame.cursor_column = 28;
  std::string bytes = presenter.render(frame);
  // Cursor row 4, column 28 is sent one-based as 5;29, followed by the underline shape and then
  // the show-cursor sequence, in that order.
  EXPECT_NE(bytes.find("\x1b[5;29H\x1b[3 q\x1b[?25h"), std::string::npos);
  frame.blank = true;
  bytes = presenter.render(frame);
  // A blank frame sends only a colour reset, a clear and a hidden cursor, with no cells at all.
  EXPECT_EQ(bytes, "\x1b[0m\x1b[2J\x1b[?25l");
  frame.blank = false;
  EXPECT_NE(presenter.render(frame).find("\x1b[2J"), std::string::npos) << "unblanking redraws";
}

}  // namespace
}  // namespace tvor
