/*
 * Turns terminal input into the program's 16-bit key codes and serves them to the rest of the
 * runtime. decode_key splits raw bytes into KeyEvents, KeyTranslator gathers Alt-plus-keypad digit
 * entry and passes every other event to translate_key, and the resulting codes wait in the single
 * Keyboard's ready queue. pump fills that queue either from the terminal, waiting an Esc delay for
 * split sequences, or, while scripted is set, from a script of codes and idle periods. read_key,
 * behind get_key, get_key_or and wait_for_key, adds screen refresh, idle blanking, the
 * end-of-input handler and the installed key filter.
 */
#include "runtime/screen/keyboard.h"

#include <cstdlib>
#include <deque>

#include "platform/codepage437.h"
#include "platform/terminal.h"
#include "runtime/memory/far_pool.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/sound.h"
#include "runtime/startup/exit_handler.h"

namespace tvor {

namespace {

constexpr uint8_t kModMask = MOD_SHIFT | MOD_ALT | MOD_CTRL;

bool is_letter(uint32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
uint16_t upper(uint32_t c) { return static_cast<uint16_t>(c >= 'a' && c <= 'z' ? c - 0x20 : c); }

uint16_t char_code(uint32_t c, uint8_t mods, bool typed_ahead) {
  // When more input follows, Shift-Space and Ctrl-Space get no codes of their own, so batched
  // input keeps plain spaces.
  if (c == ' ' && !typed_ahead) {
    if (mods == MOD_SHIFT) return KEY_SHIFT_SPACE;
    if (mods == MOD_CTRL) return KEY_CTRL_SPACE;
  }
  // Alt takes priority over Ctrl. Alt accepts letters (upper-cased), digits, '-' and '=', and
  // anything else gives 0, which drops the key.
  if (mods & MOD_ALT) {
    if (is_letter(c)) return key_alt(static_cast<char>(upper(c)));
    if (c >= '0' && c <= '9') return key_alt(static_cast<char>(c));
    if (c == '-' || c == '=') return key_alt(static_cast<char>(c));
    return 0;
  }
  if (mods & MOD_CTRL) {
    // Example: Ctrl with 'a' gives 0x200 + 'A' = 0x241. '@', '^' and '_' share the codes of '2',
    // '6' and '-'.
    if (is_letter(c)) return key_ctrl(static_cast<char>(upper(c)));
    switch (c) {
      case '[': case '\\': case ']': return key_ctrl(static_cast<char>(c));
      case '2': case '@': return key_ctrl('2');
      case '6': case '^': return key_ctrl('6');
      case '-': case '_': return key_ctrl('-');
      case ' ': return ' ';  // Ctrl-Space typed ahead: the plain space
      default: return 0;
    }
  }
  if ((mods & MOD_SHIFT) && c >= 'a' && c <= 'z') return upper(c);
  if (c >= 0x20 && c < 0x7F) return static_cast<uint16_t>(c);
  // Other characters go through code page 437. A character with no mapping gives 0 and is dropped.
  int pc = unicode_to_cp437(c);
  return pc > 0 ? static_cast<uint16_t>(pc) : 0;
}

// Keys of the cursor block: Ctrl gives a code for six of them; Alt none.
uint16_t cursor_code(uint16_t plain, uint16_t with_ctrl, uint8_t mods) {
  if (mods & MOD_ALT) return 0;
  if (mods & MOD_CTRL) return with_ctrl;
  return plain;
}

}  // namespace

uint16_t translate_key(const KeyEvent& event, bool typed_ahead) {
  // Any key held with Meta is dropped. Modifier bits other than Shift, Alt and Ctrl are then
  // masked off.
  if (event.mods & MOD_META) return 0;
  uint8_t mods = event.mods & kModMask;
  // The Shift-only and Ctrl-only codes need exactly that modifier and no input typed ahead.
  // Example: a lone Shift+Esc gives KEY_SHIFT_ESC, but the same event followed by more bytes gives
  // KEY_ESC.
  bool only_shift = mods == MOD_SHIFT && !typed_ahead;
  bool only_ctrl = mods == MOD_CTRL && !typed_ahead;
  switch (event.key) {
    case TermKey::Char: return char_code(event.code, mods, typed_ahead);
    case TermKey::Esc:
      if (only_shift) return KEY_SHIFT_ESC;
      if (only_ctrl) return KEY_CTRL_ESC;
      return (mods & MOD_ALT) ? 0 : KEY_ESC;
    case TermKey::Enter:
    case TermKey::KeypadEnter:
      if (mods & MOD_ALT) return 0;
      if (mods & MOD_CTRL) return KEY_CTRL_ENTER;  // its own keyboard word
      return only_shift ? KEY_SHIFT_ENTER : KEY_ENTER;
    case TermKey::Backspace:
      if (mods & MOD_ALT) return 0;
      if (mods & MOD_CTRL) return KEY_CTRL_BACKSPACE;  // its own keyboard word
      return only_shift ? KEY_SHIFT_BACKSPACE : KEY_BACKSPACE;
    case TermKey::Tab:
      if (mods & (MOD_ALT | MOD_CTRL)) return 0;
      // Unlike the other keys, Shift-Tab is given even when input is typed ahead.
      return (mods & MOD_SHIFT) ? KEY_SHIFT_TAB : KEY_TAB;
    // Up, Down, Insert and Delete have no Ctrl code, so Ctrl with them gives 0.
    case TermKey::Up: return cursor_code(KEY_UP, 0, mods);
    case TermKey::Down: return cursor_code(KEY_DOWN, 0, mods);
    case TermKey::Left: return cursor_code(KEY_LEFT, KEY_CTRL_LEFT, mods);
    case TermKey::Right: return cursor_code(KEY_RIGHT, KEY_CTRL_RIGHT, mods);
    case TermKey::Home: return cursor_code(KEY_HOME, KEY_CTRL_HOME, mods);
    case TermKey::End: return cursor_code(KEY_END, KEY_CTRL_END, mods);
    case TermKey::PageUp: return cursor_code(KEY_PGUP, KEY_CTRL_PGUP, mods);
    case TermKey::PageDown: return cursor_code(KEY_PGDN, KEY_CTRL_PGDN, mods);
    case TermKey::Insert: return cursor_code(KEY_INS, 0, mods);
    case TermKey::Delete: return cursor_code(KEY_DEL, 0, mods);
    case TermKey::Function: {
      // Function keys outside 1-12 are dropped. When several modifiers are held, Alt wins over
      // Ctrl and Ctrl over Shift. Example: Ctrl+Shift+F5 gives 0xA05.
      if (event.code < 1 || event.code > 12) return 0;
      int n = static_cast<int>(event.code);
      if (mods & MOD_ALT) return key_alt_f(n);
      if (mods & MOD_CTRL) return key_ctrl_f(n);
      if (mods & MOD_SHIFT) return key_shift_f(n);
      return key_f(n);
    }
    case TermKey::KeypadStar: return (mods & (MOD_ALT | MOD_CTRL)) ? 0 : KEY_PAD_STAR;
    case TermKey::KeypadMinus:
      if (mods & (MOD_ALT | MOD_CTRL)) return 0;
      return only_shift ? KEY_SHIFT_PAD_MINUS : KEY_PAD_MINUS;
    case TermKey::KeypadPlus:
      if (mods & (MOD_ALT | MOD_CTRL)) return 0;
      return only_shift ? KEY_SHIFT_PAD_PLUS : KEY_PAD_PLUS;
    case TermKey::KeypadSlash: return (mods & (MOD_ALT | MOD_CTRL)) ? 0 : '/';
    // Only unmodified keypad digits reach here as digits; Alt+digit is taken by KeyTranslator
    // before translate_key.
    case TermKey::KeypadDigit: return mods == 0 ? static_cast<uint16_t>('0' + event.code) : 0;
    case TermKey::KeypadPoint: return mods == 0 ? '.' : 0;
    default: return 0;
  }
}

void KeyTranslator::finish(std::vector<uint16_t>& codes) {
  // A value of 0 is not emitted, since 0 means no key. alt_value_ -1 marks that no digit entry is
  // in progress.
  if (alt_value_ > 0) codes.push_back(static_cast<uint16_t>(alt_value_));
  alt_value_ = -1;
  alt_digits_ = 0;
}

void KeyTranslator::translate(const KeyEvent& event, bool typed_ahead,
                              std::vector<uint16_t>& codes) {
  if (event.key == TermKey::KeypadDigit && (event.mods & kModMask) == MOD_ALT) {
    // The decimal value is kept modulo 256. Example: Alt with 2, 5, 8 runs 2, 25, 258 % 256 = 2,
    // and the third digit emits 2.
    alt_value_ = ((alt_value_ < 0 ? 0 : alt_value_) * 10 + static_cast<int>(event.code)) % 256;
    if (++alt_digits_ == 3) finish(codes);
    return;
  }
  // Any other event first ends an Alt entry of one or two digits, so the typed code comes before
  // that event's own code.
  finish(codes);
  // Releasing Alt only ends the digit entry and gives no code itself.
  if (event.key == TermKey::AltReleased) return;
  uint16_t code = translate_key(event, typed_ahead);
  if (code != 0) codes.push_back(code);
}

std::vector<uint16_t> keys_from_bytes(const std::string& bytes, const DecoderOptions& options) {
  std::vector<uint16_t> codes;
  KeyTranslator translator;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t pos = 0;
  while (pos < bytes.size()) {
    KeyEvent event;
    // The decoder is called with final set, so an unfinished trailing sequence is taken as it is.
    // Every event except the last counts as typed ahead.
    size_t used = decode_key(data + pos, bytes.size() - pos, true, options, event);
    if (used == 0) break;
    pos += used;
    translator.translate(event, pos < bytes.size(), codes);
  }
  translator.finish(codes);
  return codes;
}

// ---- the keyboard buffer ----

namespace {

struct ScriptItem {
  bool idle = false;
  uint32_t value = 0;  // a key code, or ticks of idle time
};

struct Keyboard {
  // ready holds translated codes, consumed from the front.
  std::deque<uint16_t> ready;  // translated codes waiting
  std::string pending;         // terminal bytes not decoded yet
  KeyTranslator translator;
  DecoderOptions options;
  bool scripted = false;
  std::deque<ScriptItem> script;
  bool input_ended = false;
  bool kitty_confirmed = false;
  EndOfInputHandler end_handler = nullptr;
};

Keyboard& keyboard() {
  static Keyboard k;
  return k;
}

// Decodes what can be decoded; with `final` an unfinished sequence is taken as it is.
void decode_pending(Keyboard& k, bool final) {
  std::vector<uint16_t> codes;
  size_t pos = 0;
  const auto* data = reinterpret_cast<const uint8_t*>(k.pending.data());
  while (pos < k.pending.size()) {
    KeyEvent event;
    size_t used = decode_key(data + pos, k.pending.size() - pos, final, k.options, event);
    if (used == 0) break;
    pos += used;
    // This event only records the confirmation; it gives no key code.
    if (event.key == TermKey::KittyConfirmed) {
      k.kitty_confirmed = true;
      continue;
    }
    k.translator.translate(event, pos < k.pending.size() || !k.ready.empty(), codes);
  }
  // Consumed bytes are dropped, and an unfinished sequence stays in pending for the next read.
  k.pending.erase(0, pos);
  // A pending Alt digit value is flushed only on a final pass with no bytes left, so digit entry
  // that spans several reads carries on.
  if (final && k.pending.empty()) k.translator.finish(codes);
  for (uint16_t c : codes) k.ready.push_back(c);
}

enum class Pump { Keys, Nothing, Ended };

// Brings waiting input into the ready queue, waiting at most timeout_ms (-1: no limit).
Pump pump(Keyboard& k, int timeout_ms) {
  if (!k.ready.empty()) return Pump::Keys;
  if (k.scripted) {
    // In scripted mode each call takes one item. An idle item advances the tick clock and reports
    // Nothing, so read_key's idle timing sees the time pass.
    if (k.script.empty()) return Pump::Ended;
    ScriptItem item = k.script.front();
    k.script.pop_front();
    if (item.idle) {
      advance_ticks(item.value);
      return Pump::Nothing;
    }
    k.ready.push_back(static_cast<uint16_t>(item.value));
    return Pump::Keys;
  }
  if (k.input_ended) {
    if (!k.pending.empty()) decode_pending(k, true);
    return k.ready.empty() ? Pump::Ended : Pump::Keys;
  }
  uint8_t buffer[256];
  int n = terminal_read(buffer, sizeof buffer, timeout_ms);
  // A result of -1 means the input has ended; the leftover bytes are decoded as final.
  if (n == -1) {
    k.input_ended = true;
    decode_pending(k, true);
    return k.ready.empty() ? Pump::Ended : Pump::Keys;
  }
  if (n <= 0) {
    // On a zero result, bytes still pending, such as a lone Esc, are taken as they are.
    if (n == 0 && !k.pending.empty()) decode_pending(k, true);  // the Esc delay ran out
    return k.ready.empty() ? Pump::Nothing : Pump::Keys;
  }
  k.pending.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
  decode_pending(k, false);
  if (!k.pending.empty()) {
    // The start of a sequence: wait the Esc delay for the rest.
    int delay = k.kitty_confirmed ? 0 : terminal_escape_delay();
    int more = terminal_read(buffer, sizeof buffer, delay);
    if (more > 0) k.pending.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(more));
    if (more == -1) k.input_ended = true;
    // The bytes count as final when the second read brought nothing or hit the end of input.
    decode_pending(k, more <= 0);
  }
  return k.ready.empty() ? Pump::Nothing : Pump::Keys;
}

void (*end_of_input_notice)() = nullptr;

// The process exits with status 255, straight away when no notice is set.
[[noreturn]] void end_as_break() {
  if (end_of_input_notice != nullptr) {
    exit_handler();  // the terminal first, so the notice is not drawn over
    end_of_input_notice();
  }
  std::exit(255);
}

// Waits for the next key code. With `take` false the key stays waiting (a
// key that an end-of-input handler supplies is put in front of the queue).
uint16_t read_key(bool answer_at_end, uint16_t at_end, bool take = true) {
  Keyboard& k = keyboard();
  RuntimeSettings& settings = runtime_settings();
  if (!k.scripted) ensure_console();
  for (;;) {
    // Idle time is measured afresh each time the queue has to be waited on.
    uint32_t idle_start = ticks_now();
    while (k.ready.empty()) {
      screen_refresh();
      uint32_t idle = ticks_now() - idle_start;
      // Blanking needs a non-zero idle_timeout and a screen not already blank, and it happens only
      // with a set-up console or a script.
      bool may_blank = settings.idle_timeout != 0 && !screen_is_blank() &&
                       (settings.console_set_up || k.scripted);
      if (may_blank && idle >= settings.idle_timeout) blank_screen();
      int wait_ms = -1;
      if (may_blank && idle < settings.idle_timeout) {
        // The wait lasts until the timeout would be reached. Example: with a timeout of 100 ticks
        // and 40 gone, it is 60 * 55 + 1 = 3301 ms.
        wait_ms = static_cast<int>((settings.idle_timeout - idle) * 55 + 1);
      }
      Pump result = pump(k, wait_ms);
      if (result == Pump::Ended) {
        // A non-zero code from the end handler is returned. When the key is not being taken, it is
        // also put in front of the queue so the next read gets it.
        if (k.end_handler != nullptr) {
          uint16_t code = k.end_handler();
          if (code != 0) {
            if (!take) k.ready.push_front(code);
            return code;
          }
        }
        if (answer_at_end) return at_end;
        end_as_break();
      }
    }
    uint16_t code = k.ready.front();
    // In peek mode a key is left waiting, but a zero code or a blank screen falls through so that
    // code is consumed.
    if (!take && code != 0 && !screen_is_blank()) return code;
    k.ready.pop_front();
    if (screen_is_blank()) {
      unblank_screen();  // the key that wakes the screen does nothing else
      continue;
    }
    if (code == 0) continue;
    // The filter applies only to codes from 0x801 upward. A filter result of 0 swallows the key.
    if (code >= 0x801 && settings.key_filter != nullptr) {
      code = settings.key_filter(code);
      if (code == 0) continue;
    }
    return code;
  }
}

}  // namespace

uint16_t get_key() { return read_key(false, 0); }
uint16_t get_key_or(uint16_t at_end) { return read_key(true, at_end); }
uint16_t wait_for_key() { return read_key(false, 0, false); }

// Never blocks: pump is called with a zero wait. In scripted mode an idle item at the front is
// left unconsumed and gives 0.
uint16_t peek_key() {
  Keyboard& k = keyboard();
  if (k.ready.empty()) {
    if (k.scripted) {
      if (k.script.empty() || k.script.front().idle) return 0;
    }
    pump(k, 0);
  }
  if (k.ready.empty()) return 0;
  // A zero code at the front is discarded and reported as no key.
  if (k.ready.front() == 0) {
    k.ready.pop_front();
    return 0;
  }
  return k.ready.front();
}

void flush_keys() {
  Keyboard& k = keyboard();
  k.ready.clear();
  // In scripted mode only the keys up to the next idle item are dropped; the idle item and
  // everything after it stay.
  if (k.scripted) {
    while (!k.script.empty() && !k.script.front().idle) k.script.pop_front();
    return;
  }
  while (!k.input_ended && pump(k, 0) == Pump::Keys) k.ready.clear();
  k.pending.clear();
}

uint32_t install_key_filter(KeyFilter filter, void (*end_routine)(), int (*out_of_memory)(uint32_t)) {
  runtime_settings().key_filter = filter;
  // Each call with a routine registers it again with atexit.
  if (end_routine != nullptr) std::atexit(end_routine);
  if (out_of_memory != nullptr) set_out_of_memory_handler(out_of_memory);
  // The return value is the pool size recorded in the runtime settings.
  return runtime_settings().pool_bytes;
}

void set_end_of_input_handler(EndOfInputHandler handler) { keyboard().end_handler = handler; }

EndOfInputHandler end_of_input_handler() { return keyboard().end_handler; }

void set_end_of_input_notice(void (*notice)()) { end_of_input_notice = notice; }

void script_keys(std::initializer_list<uint16_t> codes) {
  Keyboard& k = keyboard();
  // While scripted is set, pump reads only the script and never the terminal.
  k.scripted = true;
  for (uint16_t c : codes) k.script.push_back(ScriptItem{false, c});
}

void script_bytes(const std::string& bytes) {
  Keyboard& k = keyboard();
  k.scripted = true;
  // The bytes are decoded with the decoder options current at this call.
  for (uint16_t c : keys_from_bytes(bytes, k.options)) k.script.push_back(ScriptItem{false, c});
}

void script_idle(uint32_t ticks) {
  Keyboard& k = keyboard();
  k.scripted = true;
  k.script.push_back(ScriptItem{true, ticks});
}

void end_script() {
  Keyboard& k = keyboard();
  // ready and pending are cleared as well, so no scripted code or byte is left to be read once
  // terminal input resumes.
  k.scripted = false;
  k.script.clear();
  k.ready.clear();
  k.pending.clear();
}

bool keys_scripted() { return keyboard().scripted; }

DecoderOptions& key_decoder_options() { return keyboard().options; }

}  // namespace tvor
