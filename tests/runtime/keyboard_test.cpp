// Terminal bytes to key codes, from literal sequences of real terminals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/screen/keyboard.h"
#include "runtime/screen/screen.h"

namespace tvor {
namespace {

using Codes = std::vector<uint16_t>;

// One decoding case: a label streamed on failure, the raw bytes a terminal would send, and every
// key code expected from them in order; an empty list means all the bytes are dropped.
struct Case {
  const char* name;
  std::string bytes;
  Codes expect;
};

// Decodes each case's bytes in one piece with keys_from_bytes under the given options, or default
// options when none are passed, and compares the whole code sequence, so a stray extra or missing
// key fails the case.
void run_cases(const std::vector<Case>& cases, const DecoderOptions& options = {}) {
  for (const Case& c : cases) {
    EXPECT_EQ(keys_from_bytes(c.bytes, options), c.expect) << c.name;
  }
}

// Single bytes and Esc prefixes. Esc before a letter gives Alt with the upper-case letter ("\x1bx"
// gives key_alt('X')), while Esc before punctuation drops both bytes and only the following 'a'
// survives. UTF-8 is mapped to code page 437 codes, and a character with no code there vanishes
// without disturbing the 'b' after it.
TEST(KeyDecoding, PlainTerminalAndFallbacks) {
  run_cases({
      {"letters and digits", "aZ9 ", {'a', 'Z', '9', ' '}},
      {"enter is CR", "\r", {KEY_ENTER}},
      {"Ctrl-J stands for Ctrl-Enter", "\n", {KEY_CTRL_ENTER}},
      {"tab", "\t", {KEY_TAB}},
      {"backspace DEL", "\x7f", {KEY_BACKSPACE}},
      {"xterm Ctrl-Backspace sends BS", "\x08", {KEY_CTRL_BACKSPACE}},
      {"Ctrl-Q", "\x11", {KEY_CTRL_Q}},
      {"Ctrl-A Ctrl-Z", "\x01\x1a", {key_ctrl('A'), key_ctrl('Z')}},
      {"Ctrl-backslash, Ctrl-], Ctrl-6, Ctrl-minus", "\x1c\x1d\x1e\x1f",
       {key_ctrl('\\'), key_ctrl(']'), key_ctrl('6'), key_ctrl('-')}},
      {"NUL is Ctrl-Space", std::string("\0", 1), {KEY_CTRL_SPACE}},
      {"lone Esc", "\x1b", {KEY_ESC}},
      {"Esc Esc", "\x1b\x1b", {KEY_ESC, KEY_ESC}},
      {"Esc letter is Alt-letter", "\x1bx\x1bQ", {key_alt('X'), key_alt('Q')}},
      {"Esc digit, minus, equals", "\x1b" "5\x1b-\x1b=", {key_alt('5'), key_alt('-'), key_alt('=')}},
      {"Alt with punctuation is dropped", "\x1b,a", {'a'}},
      {"UTF-8 to code page 437", "\xc3\xa9\xe2\x95\x94\xc2\xa3", {0x82, 0xC9, 0x9C}},
      {"characters outside code page 437 are dropped", "\xe4\xb8\xad" "b", {'b'}},
  });
}

// In "ESC [ n ; m" forms the number after the semicolon is the modifier: 5 gives Ctrl, 3 Alt, 2
// Shift, and 6 (Shift and Ctrl) on F2 gives key_ctrl_f(2). A combination with no code of its own,
// such as Ctrl-Up, yields nothing rather than the plain arrow. Some application-mode keypad keys
// get their own codes while others become plain characters.
TEST(KeyDecoding, XtermClassicSequences) {
  run_cases({
      {"cursor keys", "\x1b[A\x1b[B\x1b[C\x1b[D", {KEY_UP, KEY_DOWN, KEY_RIGHT, KEY_LEFT}},
      {"application cursor keys", "\x1bOA\x1bOH\x1bOF", {KEY_UP, KEY_HOME, KEY_END}},
      {"home end ins del pgup pgdn", "\x1b[H\x1b[F\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
       {KEY_HOME, KEY_END, KEY_INS, KEY_DEL, KEY_PGUP, KEY_PGDN}},
      {"Ctrl with the cursor block", "\x1b[1;5D\x1b[1;5C\x1b[1;5H\x1b[1;5F\x1b[5;5~\x1b[6;5~",
       {KEY_CTRL_LEFT, KEY_CTRL_RIGHT, KEY_CTRL_HOME, KEY_CTRL_END, KEY_CTRL_PGUP, KEY_CTRL_PGDN}},
      {"Ctrl-Up and Alt-Left give nothing", "\x1b[1;5A\x1b[1;3D", {}},
      {"shift-tab", "\x1b[Z", {KEY_SHIFT_TAB}},
      {"F1-F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {key_f(1), key_f(2), key_f(3), key_f(4)}},
      {"F5-F12", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
       {key_f(5), key_f(6), key_f(7), key_f(8), key_f(9), key_f(10), key_f(11), key_f(12)}},
      {"Shift, Ctrl, Alt with function keys", "\x1b[1;2P\x1b[15;5~\x1b[24;3~\x1b[1;6Q",
       {key_shift_f(1), key_ctrl_f(5), key_alt_f(12), key_ctrl_f(2)}},
      {"keypad in application mode", "\x1bOM\x1bOj\x1bOm\x1bOk\x1bOo\x1bOq\x1bOn",
       {KEY_ENTER, KEY_PAD_STAR, KEY_PAD_MINUS, KEY_PAD_PLUS, '/', '1', '.'}},
  });
}

// In "ESC [ 27 ; m ; c ~" the third number is the character code and the second the modifier.
// Character 105 with Ctrl gives key_ctrl('I'), not KEY_TAB, which the single Tab byte could not
// tell apart. Modifier 6 still maps to KEY_CTRL_ENTER.
TEST(KeyDecoding, ModifyOtherKeysAndTmuxExtendedKeys) {
  run_cases({
      {"Ctrl-Enter", "\x1b[27;5;13~", {KEY_CTRL_ENTER}},
      {"Shift-Enter", "\x1b[27;2;13~", {KEY_SHIFT_ENTER}},
      {"Ctrl-Esc", "\x1b[27;5;27~", {KEY_CTRL_ESC}},
      {"Shift-Esc", "\x1b[27;2;27~", {KEY_SHIFT_ESC}},
      {"Ctrl-I is not Tab", "\x1b[27;5;105~", {key_ctrl('I')}},
      {"Ctrl-Space", "\x1b[27;5;32~", {KEY_CTRL_SPACE}},
      {"Shift-Space", "\x1b[27;2;32~", {KEY_SHIFT_SPACE}},
      {"Ctrl-Backspace", "\x1b[27;5;127~", {KEY_CTRL_BACKSPACE}},
      {"Alt-a", "\x1b[27;3;97~", {key_alt('A')}},
      {"Ctrl-Shift-Enter counts as Ctrl-Enter", "\x1b[27;6;13~", {KEY_CTRL_ENTER}},
  });
}

// Kitty "ESC [ code ; mods u" form. Modifier 69 decodes like 5, the extra 64 being the ignored
// caps lock bit. A colon in the code field gives the shifted key (97:65 gives 'A'), and ":3" after
// the modifier marks a release, which is dropped. Alt keypad digits are not reported one by one:
// they build a single code (1, 3, 0 give 130) that is emitted when Alt is released or another key
// arrives, which is why the 'x' follows 5.
TEST(KeyDecoding, KittyProtocol) {
  run_cases({
      {"Ctrl-Enter", "\x1b[13;5u", {KEY_CTRL_ENTER}},
      {"Esc", "\x1b[27u", {KEY_ESC}},
      {"Shift-Esc", "\x1b[27;2u", {KEY_SHIFT_ESC}},
      {"Ctrl-Esc", "\x1b[27;5u", {KEY_CTRL_ESC}},
      {"Ctrl-Q", "\x1b[113;5u", {KEY_CTRL_Q}},
      {"Alt-x", "\x1b[120;3u", {key_alt('X')}},
      {"shifted key from alternate", "\x1b[97:65;2u", {'A'}},
      {"Shift-Backspace", "\x1b[127;2u", {KEY_SHIFT_BACKSPACE}},
      {"caps lock bit ignored", "\x1b[13;69u", {KEY_CTRL_ENTER}},
      {"keypad keys", "\x1b[57414u\x1b[57411u\x1b[57412u\x1b[57413u\x1b[57414;5u",
       {KEY_ENTER, KEY_PAD_STAR, KEY_PAD_MINUS, KEY_PAD_PLUS, KEY_CTRL_ENTER}},
      {"Shift with keypad minus", "\x1b[57412;2u", {KEY_SHIFT_PAD_MINUS}},
      {"Shift with keypad plus", "\x1b[57413;2u", {KEY_SHIFT_PAD_PLUS}},
      {"Ctrl with keypad minus is dropped", "\x1b[57412;5u", {}},
      {"release events dropped", "\x1b[97;1:3u", {}},
      {"flags answer is not a key", "\x1b[?5u", {}},
      {"Alt with keypad 1 3 0", "\x1b[57400;3u\x1b[57402;3u\x1b[57399;3u", {130}},
      {"Alt keypad ends when Alt goes up", "\x1b[57401;3u\x1b[57401;3u\x1b[57443;1:3u", {22}},
      {"Alt keypad ends before the next key", "\x1b[57404;3ux", {5, 'x'}},
  });
}

// Linux console forms: F1 to F5 use a doubled bracket, Home and End arrive as "1~" and "4~", and
// shifted function keys have their own numbers.
TEST(KeyDecoding, LinuxConsole) {
  run_cases({
      {"F1-F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {key_f(1), key_f(2), key_f(3), key_f(4), key_f(5)}},
      {"Home End", "\x1b[1~\x1b[4~", {KEY_HOME, KEY_END}},
      {"shifted function keys", "\x1b[25~\x1b[29~\x1b[34~", {key_shift_f(1), key_shift_f(4), key_shift_f(8)}},
  });
  // With backspace_sends_ctrl_h set, byte 0x08 becomes plain KEY_BACKSPACE, where the default
  // options give KEY_CTRL_BACKSPACE.
  DecoderOptions ctrl_h;
  ctrl_h.backspace_sends_ctrl_h = true;
  run_cases({{"terminal whose Backspace sends ^H", "\x08", {KEY_BACKSPACE}}}, ctrl_h);
}

// A Shift variant is kept only when no other input waits behind it. Shift-Esc followed by 'a'
// degrades to KEY_ESC, and of two Shift-Enters only the last keeps Shift. Ctrl-Enter is
// unaffected.
TEST(KeyDecoding, ShiftVariantsOnlyWithoutTypedAhead) {
  run_cases({
      {"Shift-Esc alone", "\x1b[27;2u", {KEY_SHIFT_ESC}},
      {"Shift-Esc with a key typed ahead", "\x1b[27;2ua", {KEY_ESC, 'a'}},
      {"Shift-Enter typed ahead", "\x1b[13;2u\x1b[13;2u", {KEY_ENTER, KEY_SHIFT_ENTER}},
      {"Ctrl-Enter has its own code even typed ahead", "\x1b[13;5ux", {KEY_CTRL_ENTER, 'x'}},
  });
}

// Unknown and private sequences are consumed whole instead of being typed as characters. A control
// byte inside a CSI ends the sequence and is decoded itself, so "\x1b[1\x01" gives key_ctrl('A').
// A parameter too large to hold still lets the following 'k' through.
TEST(KeyDecoding, GarbageIsDroppedNotTyped) {
  run_cases({
      {"unknown CSI", "\x1b[99~x", {'x'}},
      {"private answers", "\x1b[?1;2c\x1b[>0;1;2cy", {'y'}},
      {"cut-off CSI at the end", "\x1b[1;5", {}},
      {"broken UTF-8", "\xc3(", {'('}},
      {"lone continuation bytes", "\x80\xbf" "z", {'z'}},
      {"huge parameters", "\x1b[99999999999999999;5u" "k", {'k'}},
      {"control byte inside CSI", "\x1b[1\x01", {key_ctrl('A')}},
  });
}

// decode_key returns the number of bytes it consumed, with 0 meaning the input so far is only a
// prefix. With the flag false, an unfinished CSI, a lone Esc and two bytes of a three-byte UTF-8
// character all wait. With the flag true, the same lone Esc is taken as Esc, consuming one byte.
TEST(KeyDecoding, DecoderWaitsForTheRestOfASequence) {
  DecoderOptions options;
  KeyEvent event;
  const auto* csi = reinterpret_cast<const uint8_t*>("\x1b[1;5");
  EXPECT_EQ(decode_key(csi, 5, false, options, event), 0u);
  const auto* esc = reinterpret_cast<const uint8_t*>("\x1b");
  EXPECT_EQ(decode_key(esc, 1, false, options, event), 0u);
  EXPECT_EQ(decode_key(esc, 1, true, options, event), 1u);
  EXPECT_EQ(event.key, TermKey::Esc);
  const auto* utf = reinterpret_cast<const uint8_t*>("\xe2\x95");
  EXPECT_EQ(decode_key(utf, 2, false, options, event), 0u);
}

// Resets settings, the screen and any scripted input before each test. The end-of-input handler
// returns 0xFFFF so reading past the script gives a recognisable value. TearDown removes the
// handler and restores default settings for later tests.
class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_settings() = RuntimeSettings{};
    reset_screen();
    end_script();
    set_end_of_input_handler([]() -> uint16_t { return 0xFFFF; });
  }
  void TearDown() override {
    end_script();
    set_end_of_input_handler(nullptr);
    runtime_settings() = RuntimeSettings{};
  }
};

// Only function keys reach key_filter: 'a' and Enter pass without it. F1, turned into 0 by the
// filter, is skipped, and get_key moves on to F2. Once the script is used up, get_key returns
// whatever the end-of-input handler returns.
TEST_F(KeyboardTest, FilterSeesFunctionKeysOnly) {
  // Static because the filter lambda captures nothing and still has to record keys here.
  static std::vector<uint16_t> seen;
  seen.clear();
  runtime_settings().key_filter = [](uint16_t key) -> uint16_t {
    seen.push_back(key);
    return key == key_f(1) ? 0 : key;  // help swallows F1
  };
  script_keys({'a', key_f(1), key_f(2), KEY_ENTER});
  EXPECT_EQ(get_key(), 'a');
  EXPECT_EQ(get_key(), key_f(2));
  EXPECT_EQ(get_key(), KEY_ENTER);
  EXPECT_EQ(seen, (std::vector<uint16_t>{key_f(1), key_f(2)}));
  EXPECT_EQ(get_key(), 0xFFFF) << "end of input goes to the handler";
  set_end_of_input_handler([]() -> uint16_t { return 0; });
  // With the handler returning 0, get_key_or gives its argument instead.
  EXPECT_EQ(get_key_or(KEY_ENTER), KEY_ENTER);
}

// peek_key does not consume a key, and flush_keys empties the queue so peek_key reports 0. A
// queued zero is taken by the first peek and reported as 0, so the next peek sees 'q'.
TEST_F(KeyboardTest, PeekAndFlush) {
  script_keys({'x', 'y', 'z'});
  EXPECT_EQ(peek_key(), 'x');
  EXPECT_EQ(peek_key(), 'x');
  EXPECT_EQ(get_key(), 'x');
  flush_keys();
  EXPECT_EQ(peek_key(), 0);
  script_keys({0, 'q'});
  EXPECT_EQ(peek_key(), 0) << "a waiting zero is taken and dropped";
  EXPECT_EQ(peek_key(), 'q');
}

// With idle_timeout 100, an idle of 100 blanks the screen. The key that wakes it ('b') is dropped,
// so get_key returns 'c' and the screen is shown again. With idle_timeout 0 no idle period blanks
// the screen, so 'd' is kept.
TEST_F(KeyboardTest, IdleBlanksAndWakingKeyIsDropped) {
  runtime_settings().idle_timeout = 100;
  script_keys({'a'});
  script_idle(100);
  script_keys({'b', 'c'});
  EXPECT_EQ(get_key(), 'a');
  EXPECT_FALSE(screen_is_blank());
  EXPECT_EQ(get_key(), 'c');
  EXPECT_FALSE(screen_is_blank());
  runtime_settings().idle_timeout = 0;
  script_idle(100000);
  script_keys({'d'});
  EXPECT_EQ(get_key(), 'd') << "no blanking with idle_timeout 0";
}

// script_bytes goes through the same byte decoder as terminal input: the kitty Ctrl-Enter, then
// byte 0x11 as Ctrl-Q.
TEST_F(KeyboardTest, ScriptedBytesDecodeAsTyped) {
  script_bytes("\x1b[13;5u\x11");
  EXPECT_EQ(get_key(), KEY_CTRL_ENTER);
  EXPECT_EQ(get_key(), KEY_CTRL_Q);
}

}  // namespace
}  // namespace tvor
