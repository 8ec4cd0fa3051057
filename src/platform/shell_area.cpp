/*
 * Keeps one installed shell block and callback in file statics. Lookups give them back only while
 * the block is large enough and starts with the shell signature.
 */
#include "platform/shell_area.h"

#include "platform/coding.h"

namespace tvor {

namespace {
uint8_t* g_block = nullptr;
size_t g_size = 0;
ShellCallback g_callback = nullptr;
}  // namespace

void install_shell_block(uint8_t* block, size_t size, ShellCallback callback) {
  g_block = block;
  // With a null block, size and callback are zeroed, so later lookups return nullptr.
  g_size = block == nullptr ? 0 : size;
  g_callback = block == nullptr ? nullptr : callback;
}

uint8_t* find_shell_block() {
  if (g_block == nullptr || g_size < SHELL_BLOCK_MIN_SIZE) return nullptr;
  uint16_t signature = get_u16(g_block + SHELL_SIGNATURE_OFFSET);
  return signature == SHELL_BLOCK_SIGNATURE ? g_block : nullptr;
}

ShellCallback shell_callback() { return find_shell_block() != nullptr ? g_callback : nullptr; }

}  // namespace tvor
