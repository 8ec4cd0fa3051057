// The place where a parent development shell leaves its parameter block. No
// such shell exists on Linux, so the area is empty unless a test (or an
// embedding program) installs a block and its callback in-process.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/shell_block.h"

namespace tvor {

// The shell callback: takes a key code, returns the shell's 16-bit answer.
using ShellCallback = int16_t (*)(uint16_t key);

// Installs a block (at least SHELL_BLOCK_MIN_SIZE bytes, the caller keeps it
// alive) and its callback; nullptr removes it.
void install_shell_block(uint8_t* block, size_t size, ShellCallback callback);

// The installed block when it is large enough and carries the signature, else nullptr.
uint8_t* find_shell_block();
ShellCallback shell_callback();

}  // namespace tvor
