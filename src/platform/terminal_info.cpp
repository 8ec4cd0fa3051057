// What terminfo says about the terminal (kept apart: term.h defines macros
// such as `columns` and `lines`).
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host_env.h"
#include "platform/key_decoder.h"
#include "platform/terminal.h"

// clang-format off: term.h comes last, after every header its macros would break.
#include <curses.h>
#include <term.h>
// clang-format on

namespace tvor {

bool terminal_has_colours() {
  static int answer = -1;
  if (answer < 0) {
    const auto term = host_env("TERM");
    // NO_COLOR (set and not empty) asks every program for no colours.
    const auto no_color = host_env("NO_COLOR");
    int err = 0;
    if (no_color && !no_color->empty()) {
      answer = 0;
    } else if (!term || term->empty() || *term == "dumb") {
      answer = 0;
    } else if (setupterm(nullptr, STDOUT_FILENO, &err) == OK) {
      int colours = tigetnum(const_cast<char*>("colors"));
      answer = colours >= 8 ? 1 : 0;
      del_curterm(cur_term);
    } else {
      answer = 1;  // a terminal terminfo does not know: take it for the usual xterm-like one
    }
  }
  return answer == 1;
}

}  // namespace tvor

namespace tvor {

namespace {

const char* string_capability(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return nullptr;
  return value;
}

}  // namespace

DecoderOptions terminal_decoder_options() {
  DecoderOptions options;
  const auto term = host_env("TERM");
  int err = 0;
  if (!term || term->empty() || setupterm(nullptr, STDOUT_FILENO, &err) != OK) return options;
  if (const char* kbs = string_capability("kbs")) options.backspace_sends_ctrl_h = std::strcmp(kbs, "\b") == 0;
  struct Named {
    const char* capability;
    KeyEvent event;
  };
  static const Named kKeys[] = {
      {"kf1", {TermKey::Function, 1, 0}},   {"kf2", {TermKey::Function, 2, 0}},
      {"kf3", {TermKey::Function, 3, 0}},   {"kf4", {TermKey::Function, 4, 0}},
      {"kf5", {TermKey::Function, 5, 0}},   {"kf6", {TermKey::Function, 6, 0}},
      {"kf7", {TermKey::Function, 7, 0}},   {"kf8", {TermKey::Function, 8, 0}},
      {"kf9", {TermKey::Function, 9, 0}},   {"kf10", {TermKey::Function, 10, 0}},
      {"kf11", {TermKey::Function, 11, 0}}, {"kf12", {TermKey::Function, 12, 0}},
      {"khome", {TermKey::Home, 0, 0}},     {"kend", {TermKey::End, 0, 0}},
      {"kich1", {TermKey::Insert, 0, 0}},   {"kdch1", {TermKey::Delete, 0, 0}},
      {"kpp", {TermKey::PageUp, 0, 0}},     {"knp", {TermKey::PageDown, 0, 0}},
  };
  for (const Named& key : kKeys) {
    const char* value = string_capability(key.capability);
    // Only escape sequences: a single byte would shadow a typed character.
    if (value == nullptr || value[0] != '\x1b' || std::strlen(value) < 2) continue;
    KeyEvent built_in;
    std::string text(value);
    size_t used = decode_key(reinterpret_cast<const uint8_t*>(text.data()), text.size(), true, {}, built_in);
    if (used == text.size() && built_in == key.event) continue;  // the built-in forms know it
    options.extra.emplace_back(text, key.event);
  }
  del_curterm(cur_term);
  return options;
}

}  // namespace tvor
