// What passes between the program and a parent development shell through its
// ShellBlock: the function keys F2 to F10 (and Shift-F2 to Shift-F10) handed
// to the shell's callback, the source and label written after every compile
// that finds the label, and the hand-over after compile errors. Without a
// ShellBlock the keys pass unchanged and nothing is written.
#pragma once

#include <cstdint>
#include <string>

#include "platform/shell_block.h"

namespace tvor {

constexpr uint16_t SHELL_CORRECT_ERRORS_KEY = 0x805;  // F5

// The shell's part of the key filter: for F2-F10 and Shift-F2-F10 with a
// ShellBlock, the screen is saved, the callback called with the key and its
// result stored at offset 2, and the screen put back. A result of -1 (the
// shell declined) swallows the key (returns 0); any other ends the program
// with exit code 0, the shell taking over. Every other key is returned.
uint16_t shell_key(uint16_t key);

// Writes the compiled source name and label (trailing blanks removed) into
// the ShellBlock, when there is one.
void tell_shell_compiled(const std::string& source, const std::string& label);

// The user left the Compiler Errors window to correct the errors: with a
// ShellBlock the source and label are written, the callback is called with F5,
// its result stored and byte 700 set. The caller then ends with exit code 0.
void hand_over_after_errors(const std::string& source, const std::string& label);

}  // namespace tvor
