// Keyboard: get_key and friends over the terminal (or a script), the key
// filter slot and the idle blanker.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/key_decoder.h"
#include "runtime/screen/key_codes.h"
#include "runtime/startup/runtime_settings.h"

namespace tvor {

// Turns decoded terminal keys into key codes. Keeps the state of Alt with
// keypad digits (the character is given after three digits, when Alt goes up,
// or before the next other key).
class KeyTranslator {
 public:
  // Appends the codes for one event (none, one, or two when a keypad
  // character was pending). `typed_ahead`: further keys were already waiting,
  // so the shift-variant codes (Shift-Esc, Shift-Enter, ...) are not given.
  void translate(const KeyEvent& event, bool typed_ahead, std::vector<uint16_t>& codes);
  // The pending keypad character, if any (at the end of input).
  void finish(std::vector<uint16_t>& codes);

 private:
  int alt_value_ = -1;
  int alt_digits_ = 0;
};

// The key code of one event without Alt-keypad state (0 when the key is dropped).
uint16_t translate_key(const KeyEvent& event, bool typed_ahead);

// Decodes and translates a whole byte string as typed in one go (tests,
// scripted sessions); zero codes are left out.
std::vector<uint16_t> keys_from_bytes(const std::string& bytes,
                                      const DecoderOptions& options = {});

// The next key code, never 0; waits as long as needed, blanks the screen after
// `idle_timeout` ticks (the key that wakes it is dropped) and passes codes of
// 0x801 and above through the key filter. At the end of input (standard input
// not a terminal, or a script run dry) the end-of-input handler decides.
uint16_t get_key();
// As get_key, but at the end of input answers `at_end` instead (unless an
// end-of-input handler gives a key).
uint16_t get_key_or(uint16_t at_end);
// Waits as get_key does until a key is waiting and gives its code without
// taking it (the key filter sees it when it is taken).
uint16_t wait_for_key();
// The next waiting key's code without taking it, or 0 when none waits.
uint16_t peek_key();
// Drops every waiting key.
void flush_keys();

// Puts the session's key filter into the slot, registers `end_routine` to run
// at the end of the program and hands `out_of_memory` to the pool (each when
// given). Returns the memory pool's size in bytes.
uint32_t install_key_filter(KeyFilter filter, void (*end_routine)() = nullptr,
                            int (*out_of_memory)(uint32_t) = nullptr);

// What get_key does when input has ended: the handler's key is returned, and a
// handler of nullptr (the default) ends the program as a break does (exit 255).
using EndOfInputHandler = uint16_t (*)();
void set_end_of_input_handler(EndOfInputHandler handler);
// The handler in place (to put it back after a temporary one).
EndOfInputHandler end_of_input_handler();
// Called when the end of input ends the program (exit 255), once the screen
// and terminal have been given back: the session says why on standard error.
void set_end_of_input_notice(void (*notice)());

// Scripted input for tests and scripted sessions: from now on keys come from
// the script only. `script_keys` adds key codes, `script_bytes` adds terminal
// bytes (decoded as typed in one go), `script_idle` lets `ticks` timer ticks
// pass without a key. `end_script` goes back to the terminal and empties all.
void script_keys(std::initializer_list<uint16_t> codes);
void script_bytes(const std::string& bytes);
void script_idle(uint32_t ticks);
void end_script();
// Whether keys come from a script.
bool keys_scripted();

// The options of the terminal's key decoder (learnt at start-up).
DecoderOptions& key_decoder_options();

}  // namespace tvor
