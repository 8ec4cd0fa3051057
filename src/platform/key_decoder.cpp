/*
 * Turns the bytes a terminal sends into one KeyEvent at a time. decode_key returns how many bytes
 * the event used, or 0 to wait for more unless `final` says no more are coming. Sequences from the
 * options are tried first. After that come plain bytes and UTF-8, a lone ESC, CSI (ESC [), SS3
 * (ESC O), and ESC before a key, which is read as Alt with that key. A CSI is parsed into
 * CsiParams and dispatched by its final byte to kitty and modifyOtherKeys codes, tilde keys, or
 * letter keys.
 */
#include "platform/key_decoder.h"

#include <algorithm>
#include <cstring>

namespace tvor {

namespace {

constexpr uint8_t ESC = 0x1B;
// Once this many bytes of an unfinished CSI are buffered, decode_key drops them instead of waiting
// again.
constexpr size_t kMaxSequence = 64;  // longer "sequences" are garbage
// This is decode_csi's answer for "not ended yet", which is distinct from any byte count it
// returns.
constexpr size_t kIncomplete = static_cast<size_t>(-1);

KeyEvent make(TermKey key, uint32_t code = 0, uint8_t mods = 0) { return KeyEvent{key, code, mods}; }

// Parameters of a CSI sequence: numbers separated by ';', each with ':' parts.
struct CsiParams {
  int count = 0;
  // Up to four parameters of up to three ':' parts each are kept; digits beyond these are not
  // stored.
  uint32_t value[4][3] = {};
  int parts[4] = {};
  // An absent parameter or part yields fallback. So "CSI 97 u" reads its modifier as 1 (none) and
  // its event type as 1.
  uint32_t get(int i, int part = 0, uint32_t fallback = 0) const {
    if (i >= count || part >= parts[i]) return fallback;
    return value[i][part];
  }
};

uint8_t modifier_bits(uint32_t param) {
  // The parameter is 1 plus a bit mask, so 6 gives 5. Both 0 (absent) and 1 give no modifiers, and
  // the bits above the low four are masked off.
  if (param <= 1) return 0;
  return static_cast<uint8_t>((param - 1) & 0x0F);  // caps and num lock bits dropped
}

// The key a kitty or modifyOtherKeys code stands for.
KeyEvent from_code(uint32_t code) {
  switch (code) {
    case 27: return make(TermKey::Esc);
    case 13: return make(TermKey::Enter);
    case 9: return make(TermKey::Tab);
    case 127:
    case 8: return make(TermKey::Backspace);
    default: break;
  }
  // Codes 57399 to 57408 are keypad digits 0 to 9, so 57402 gives KeypadDigit 3.
  if (code >= 57399 && code <= 57408) return make(TermKey::KeypadDigit, code - 57399);
  switch (code) {
    case 57409: return make(TermKey::KeypadPoint);
    case 57410: return make(TermKey::KeypadSlash);
    case 57411: return make(TermKey::KeypadStar);
    case 57412: return make(TermKey::KeypadMinus);
    case 57413: return make(TermKey::KeypadPlus);
    case 57414: return make(TermKey::KeypadEnter);
    case 57415: return make(TermKey::Char, '=');
    case 57417: return make(TermKey::Left);
    case 57418: return make(TermKey::Right);
    case 57419: return make(TermKey::Up);
    case 57420: return make(TermKey::Down);
    case 57421: return make(TermKey::PageUp);
    case 57422: return make(TermKey::PageDown);
    case 57423: return make(TermKey::Home);
    case 57424: return make(TermKey::End);
    case 57425: return make(TermKey::Insert);
    case 57426: return make(TermKey::Delete);
    case 57427: return make(TermKey::KeypadCentre);
    default: break;
  }
  // Any other code from space up, outside 0xE000 to 0xF8FF and not above 0x10FFFF, is a character.
  // The keypad codes above lie inside that excluded range, and anything left there gives None.
  if (code >= 0x20 && code < 0xE000) return make(TermKey::Char, code);
  if (code >= 0xF900 && code <= 0x10FFFF && !(code >= 57344 && code <= 63743))
    return make(TermKey::Char, code);
  return make(TermKey::None);
}

// Maps the first parameter of "CSI n ~". Codes 11 to 15 are F1 to F5, 17 to 21 are F6 to F10, and
// 23 and 24 are F11 and F12; for example, 19 gives F8.
KeyEvent tilde_key(uint32_t n) {
  switch (n) {
    case 1: case 7: return make(TermKey::Home);
    case 2: return make(TermKey::Insert);
    case 3: return make(TermKey::Delete);
    case 4: case 8: return make(TermKey::End);
    case 5: return make(TermKey::PageUp);
    case 6: return make(TermKey::PageDown);
    case 11: case 12: case 13: case 14: case 15: return make(TermKey::Function, n - 10);
    case 17: case 18: case 19: case 20: case 21: return make(TermKey::Function, n - 11);
    case 23: case 24: return make(TermKey::Function, n - 12);
    // The Linux console's shifted function keys.
    case 25: case 26: return make(TermKey::Function, n - 24, MOD_SHIFT);
    case 28: case 29: return make(TermKey::Function, n - 25, MOD_SHIFT);
    case 31: case 32: case 33: case 34: return make(TermKey::Function, n - 26, MOD_SHIFT);
    default: return make(TermKey::None);
  }
}

KeyEvent letter_key(uint8_t final_byte) {
  switch (final_byte) {
    case 'A': return make(TermKey::Up);
    case 'B': return make(TermKey::Down);
    case 'C': return make(TermKey::Right);
    case 'D': return make(TermKey::Left);
    case 'H': return make(TermKey::Home);
    case 'F': return make(TermKey::End);
    case 'E': return make(TermKey::KeypadCentre);
    case 'P': return make(TermKey::Function, 1);
    case 'Q': return make(TermKey::Function, 2);
    case 'R': return make(TermKey::Function, 3);
    case 'S': return make(TermKey::Function, 4);
    default: return make(TermKey::None);
  }
}

KeyEvent ss3_key(uint8_t b) {
  // SS3 bytes p to y are keypad digits 0 to 9. Letters not listed fall through to letter_key, so
  // ESC O A is Up.
  if (b >= 'p' && b <= 'y') return make(TermKey::KeypadDigit, static_cast<uint32_t>(b - 'p'));
  switch (b) {
    case 'M': return make(TermKey::KeypadEnter);
    case 'j': return make(TermKey::KeypadStar);
    case 'k': return make(TermKey::KeypadPlus);
    case 'm': return make(TermKey::KeypadMinus);
    case 'o': return make(TermKey::KeypadSlash);
    case 'n': return make(TermKey::KeypadPoint);
    case 'X': return make(TermKey::Char, '=');
    default: return letter_key(b);
  }
}

// A kitty CSI u or modifyOtherKeys key with its modifiers and shifted form.
KeyEvent coded_key(uint32_t code, uint32_t shifted, uint8_t mods) {
  KeyEvent event = from_code(code);
  if (event.key == TermKey::Char) {
    // With Shift held and a shifted form that differs, that character is taken and Shift is
    // dropped. For example, code 97 shifted 65 with Shift gives Char 65 without Shift.
    if ((mods & MOD_SHIFT) && shifted >= 0x20 && shifted != code) {
      event.code = shifted;
      mods &= static_cast<uint8_t>(~MOD_SHIFT);
    }
  }
  event.mods = static_cast<uint8_t>(event.mods | mods);
  return event;
}

// data points after "ESC [". Returns bytes used after the "ESC [", kIncomplete
// when the sequence has not ended yet.
size_t decode_csi(const uint8_t* data, size_t size, KeyEvent& out) {
  if (size >= 1 && data[0] == '[') {  // Linux console F1-F5: ESC [ [ A..E
    if (size < 2) return kIncomplete;
    out = (data[1] >= 'A' && data[1] <= 'E') ? make(TermKey::Function, data[1] - 'A' + 1u)
                                             : make(TermKey::None);
    return 2;
  }
  size_t i = 0;
  uint8_t marker = 0;
  // A private marker byte (< = > ?) makes the sequence a reply rather than a key. Only "?...u",
  // the kitty answer, gives an event.
  if (i < size && data[i] >= 0x3C && data[i] <= 0x3F) marker = data[i++];
  CsiParams p;
  while (i < size && data[i] >= 0x30 && data[i] <= 0x3F) {
    uint8_t b = data[i];
    // The first parameter byte opens parameter 1, ';' opens the next one, and ':' opens the next
    // part. An empty parameter reads as 0.
    if (p.count == 0) p.count = 1;
    int slot = p.count - 1;
    if (b >= '0' && b <= '9') {
      if (slot < 4 && p.parts[slot] == 0) p.parts[slot] = 1;
      if (slot < 4 && p.parts[slot] <= 3) {
        uint32_t& v = p.value[slot][p.parts[slot] - 1];
        // Values stop growing at 10000000, so a long run of digits cannot overflow.
        if (v < 10000000) v = v * 10 + static_cast<uint32_t>(b - '0');
      }
    } else if (b == ';') {
      if (slot < 4 && p.parts[slot] == 0) p.parts[slot] = 1;
      // count may reach 5, but slot 4 fails every "< 4" check, so a fifth parameter stores
      // nothing. count is cut back to 4 once the final byte is seen.
      if (p.count < 5) ++p.count;
    } else if (b == ':') {
      if (slot < 4 && p.parts[slot] == 0) p.parts[slot] = 1;
      if (slot < 4 && p.parts[slot] < 3) ++p.parts[slot];
    }
    ++i;
  }
  while (i < size && data[i] >= 0x20 && data[i] <= 0x2F) ++i;
  if (i >= size) return kIncomplete;
  uint8_t final_byte = data[i];
  size_t used = i + 1;
  if (final_byte < 0x40 || final_byte > 0x7E) {
    out = make(TermKey::None);
    return i;  // not a sequence: drop what was read, the byte starts over
  }
  if (p.count > 4) p.count = 4;
  if (marker != 0) {
    out = (marker == '?' && final_byte == 'u') ? make(TermKey::KittyConfirmed) : make(TermKey::None);
    return used;
  }
  switch (final_byte) {
    case 'u': {
      uint32_t code = p.get(0, 0);
      // Kitty puts the event type in the second part of parameter 2, so "CSI 97;1:3 u" is a
      // release. A release never types: it gives AltReleased for the two Alt codes and None
      // otherwise.
      uint32_t event_type = p.get(1, 1, 1);
      uint8_t mods = modifier_bits(p.get(1, 0, 1));
      if (event_type == 3) {
        out = (code == 57443 || code == 57449) ? make(TermKey::AltReleased) : make(TermKey::None);
      } else {
        out = coded_key(code, p.get(0, 1), mods);
      }
      return used;
    }
    case '~': {
      uint32_t n = p.get(0);
      uint8_t mods = modifier_bits(p.get(1, 0, 1));
      // "CSI 27;mods;code ~" is the modifyOtherKeys form, with the key code in parameter 3.
      if (n == 27) {
        out = coded_key(p.get(2), 0, mods);
      } else {
        out = tilde_key(n);
        if (out.key != TermKey::None) out.mods = static_cast<uint8_t>(out.mods | mods);
      }
      return used;
    }
    case 'Z':
      // Shift-Tab arrives as "CSI Z". Any modifiers in parameter 2 are added to Shift.
      out = make(TermKey::Tab, 0, static_cast<uint8_t>(MOD_SHIFT | modifier_bits(p.get(1, 0, 1))));
      return used;
    default:
      out = letter_key(final_byte);
      // For example, "CSI 1;5 A" gives Up with modifier bits 4.
      if (out.key != TermKey::None) out.mods = modifier_bits(p.get(1, 0, 1));
      return used;
  }
}

size_t decode_utf8(const uint8_t* data, size_t size, bool final, KeyEvent& out) {
  uint8_t b = data[0];
  // The lead byte sets the length: 0xC0 to 0xDF gives two bytes, 0xE0 to 0xEF three, and 0xF0 to
  // 0xF7 four. A stray continuation byte, or 0xF8 and up, consumes one byte as None.
  size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
  if (n == 0 || b >= 0xF8) {
    out = make(TermKey::None);
    return 1;
  }
  // A short sequence whose bytes so far are all continuations waits for more, unless final, when
  // the whole fragment is dropped. A non-continuation byte ends it after the lead byte only.
  if (size < n) {
    for (size_t k = 1; k < size; ++k) {
      if ((data[k] & 0xC0) != 0x80) {
        out = make(TermKey::None);
        return 1;
      }
    }
    if (!final) return 0;
    out = make(TermKey::None);
    return size;
  }
  // 0x7F >> n keeps the payload bits of the lead byte. For example, 0xC3 0xA9 gives (0x03 << 6) |
  // 0x29 = 0xE9.
  uint32_t cp = b & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    if ((data[k] & 0xC0) != 0x80) {
      out = make(TermKey::None);
      return 1;
    }
    cp = (cp << 6) | (data[k] & 0x3Fu);
  }
  // A value below 0x80, which one byte would have carried, gives None.
  out = cp >= 0x80 ? make(TermKey::Char, cp) : make(TermKey::None);
  return n;
}

size_t decode_plain(const uint8_t* data, size_t size, bool final, const DecoderOptions& options,
                    KeyEvent& out) {
  uint8_t b = data[0];
  switch (b) {
    case 0x0D: out = make(TermKey::Enter); return 1;
    case 0x0A: out = make(TermKey::Enter, 0, MOD_CTRL); return 1;  // Ctrl-J stands for Ctrl-Enter
    case 0x09: out = make(TermKey::Tab); return 1;
    case 0x7F: out = make(TermKey::Backspace); return 1;
    case 0x08:
      // With backspace_sends_ctrl_h set, 0x08 is plain Backspace; without it, 0x08 is Backspace
      // with Ctrl.
      out = options.backspace_sends_ctrl_h ? make(TermKey::Backspace)
                                           : make(TermKey::Backspace, 0, MOD_CTRL);
      return 1;
    case 0x00: out = make(TermKey::Char, ' ', MOD_CTRL); return 1;
    case 0x1C: out = make(TermKey::Char, '\\', MOD_CTRL); return 1;
    case 0x1D: out = make(TermKey::Char, ']', MOD_CTRL); return 1;
    case 0x1E: out = make(TermKey::Char, '6', MOD_CTRL); return 1;
    case 0x1F: out = make(TermKey::Char, '-', MOD_CTRL); return 1;
    default: break;
  }
  // The remaining control bytes 0x01 to 0x1A are Ctrl with a letter: 0x01 gives Ctrl-a and 0x11
  // gives Ctrl-q.
  if (b < 0x1B) {
    out = make(TermKey::Char, static_cast<uint32_t>('a' + b - 1), MOD_CTRL);
    return 1;
  }
  if (b < 0x80) {
    out = make(TermKey::Char, b);
    return 1;
  }
  return decode_utf8(data, size, final, out);
}

}  // namespace

size_t decode_key(const uint8_t* data, size_t size, bool final, const DecoderOptions& options,
                  KeyEvent& out) {
  // out is reset first, so a 0 return leaves an empty event.
  out = KeyEvent{};
  if (size == 0) return 0;
  // Extra sequences win over built-in decoding and are tried in list order. When the input is only
  // a prefix of an entry, the decoder waits for more bytes, unless final, when the later entries
  // are tried.
  for (const auto& [text, event] : options.extra) {
    if (text.empty()) continue;
    size_t n = std::min(text.size(), size);
    if (std::memcmp(text.data(), data, n) != 0) continue;
    if (size >= text.size()) {
      out = event;
      return text.size();
    }
    if (!final) return 0;
  }
  if (data[0] != ESC) return decode_plain(data, size, final, options, out);
  // A lone ESC waits unless final, and then it is the Esc key.
  if (size == 1) {
    if (!final) return 0;
    out = make(TermKey::Esc);
    return 1;
  }
  uint8_t b1 = data[1];
  if (b1 == '[') {
    size_t used = decode_csi(data + 2, size - 2, out);
    if (used != kIncomplete) return used + 2;
    // An unfinished CSI waits until final or until kMaxSequence bytes are buffered. After that,
    // every buffered byte is consumed as None.
    if (!final && size < kMaxSequence) return 0;
    out = make(TermKey::None);  // a cut-off sequence is dropped, not typed
    return size;
  }
  if (b1 == 'O') {
    // ESC O with nothing after it reads, once final, as Alt-o.
    if (size < 3) {
      if (!final) return 0;
      out = make(TermKey::Char, 'o', MOD_ALT);
      return 2;
    }
    uint8_t b2 = data[2];
    if (b2 >= '1' && b2 <= '9') {  // old xterm: ESC O 5 P
      if (size < 4) {
        if (!final) return 0;
        out = make(TermKey::None);
        return 3;
      }
      out = ss3_key(data[3]);
      // The digit is the modifier parameter, so ESC O 5 P gives F1 with modifier bits 4.
      if (out.key != TermKey::None) out.mods = modifier_bits(static_cast<uint32_t>(b2 - '0'));
      return 4;
    }
    out = ss3_key(b2);
    return 3;
  }
  // Only the first ESC of ESC ESC is consumed. The second one starts the next decode, so ESC ESC [
  // A gives Esc and then Up.
  if (b1 == ESC) {
    out = make(TermKey::Esc);
    return 1;
  }
  // Esc then a key within the Esc delay: Alt with that key.
  KeyEvent inner;
  size_t used = decode_plain(data + 1, size - 1, final, options, inner);
  // Only a UTF-8 key still waiting for bytes returns 0 here. In that case the whole ESC-led input
  // waits too.
  if (used == 0) return 0;
  // A None gets no Alt, but its bytes and the ESC are still consumed.
  if (inner.key == TermKey::None) {
    out = inner;
  } else {
    out = inner;
    out.mods = static_cast<uint8_t>(out.mods | MOD_ALT);
  }
  return used + 1;
}

}  // namespace tvor
