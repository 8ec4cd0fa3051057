// The compiler's message numbers by name, made from the message table, so
// that a call reads as what it says: error(MSG_NEED_RPAREN).
#pragma once

namespace tvor {

enum MessageNumber : int {
#define MESSAGE(number, name, text) MSG_##name = number,
#include "compiler/message_table.inc"
#undef MESSAGE
};

constexpr int MESSAGE_COUNT = 210;

// A message placed right after its word instead of at its first character
// (the error line's column is moved on by the word's length).
constexpr int placed_after_word(int number) {
  return -number;
}

}  // namespace tvor
