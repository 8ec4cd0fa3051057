// The key decoder: terminal input bytes in, key events out. A pure function of
// the bytes (and a few options), so it is tested from tables of literal
// sequences. It knows xterm's classic CSI/SS3 keys with modifiers, xterm's
// modifyOtherKeys (CSI 27;mod;code~), the kitty keyboard protocol
// (CSI code;mod u), the Linux console's function keys, and plain control bytes.
// Turning events into the program's key codes is the runtime's job.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tvor {

enum class TermKey : uint8_t {
  None,        // nothing usable: the bytes are dropped
  Char,        // code = Unicode code point (lower case for letters with modifiers)
  Esc,
  Enter,
  Backspace,
  Tab,
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  PageUp,
  PageDown,
  Insert,
  Delete,
  Function,    // code = 1 to 12
  KeypadDigit, // code = 0 to 9
  KeypadPoint,
  KeypadEnter,
  KeypadStar,
  KeypadMinus,
  KeypadPlus,
  KeypadSlash,
  KeypadCentre,
  AltReleased,     // the kitty protocol reported the Alt key going up
  KittyConfirmed,  // the answer to the kitty flags query
};

// Modifier bits (the xterm parameter minus one).
constexpr uint8_t MOD_SHIFT = 1;
constexpr uint8_t MOD_ALT = 2;
constexpr uint8_t MOD_CTRL = 4;
constexpr uint8_t MOD_META = 8;

struct KeyEvent {
  TermKey key = TermKey::None;
  uint32_t code = 0;
  uint8_t mods = 0;
  bool operator==(const KeyEvent&) const = default;
};

struct DecoderOptions {
  // Terminals whose Backspace key sends ^H (terminfo kbs): then ^H is Backspace,
  // else ^H is Ctrl-Backspace (xterm's Ctrl-Backspace).
  bool backspace_sends_ctrl_h = false;
  // Extra key strings learnt from terminfo for terminals that differ from
  // xterm, tried before the built-in forms.
  std::vector<std::pair<std::string, KeyEvent>> extra;
};

// Decodes one event from the front of `data`. Returns the bytes it used, or 0
// when the bytes are the start of a longer sequence and `final` is false (wait
// for more, or call again with final once the Esc delay has passed). With
// `final`, at least one byte is used whenever `size` is not 0.
size_t decode_key(const uint8_t* data, size_t size, bool final, const DecoderOptions& options,
                  KeyEvent& out);

}  // namespace tvor
