/*
 * Routes function keys and compile results to a parent shell through the byte block at
 * runtime_settings().shell_block. shell_key saves the whole screen, passes the key to the
 * registered callback, stores the callback's signed result in the block, then restores and
 * refreshes the screen before it either swallows the key or ends the process. tell_shell_compiled
 * writes the source and label as zero-filled text fields. hand_over_after_errors writes those
 * fields, calls the callback with SHELL_CORRECT_ERRORS_KEY and then sets the take-over byte.
 * Without a block every function returns at once.
 */
#include "session/entry/shell_handover.h"

#include <cstdlib>
#include <cstring>

#include "platform/coding.h"
#include "platform/shell_area.h"
#include "runtime/screen/screen.h"
#include "runtime/startup/runtime_settings.h"

namespace tvor {
namespace {

// Accepts a key only when its high byte is 0x08 or 0x0E and its low byte is 2 to 10: 0x0805
// passes, while 0x0801 and 0x0905 do not.
bool is_shell_key(uint16_t key) {
  const uint16_t low = key & 0xFF;
  const uint16_t group = key & 0xFF00;
  return (group == 0x0800 || group == 0x0E00) && low >= 2 && low <= 10;
}

// Trailing blanks are dropped and the text is cut to size-1 bytes, so the field always keeps at
// least one zero at its end. With size 9, "ABCDEFGHIJ " becomes "ABCDEFGH" followed by a zero.
void write_text(uint8_t* block, size_t offset, size_t size, std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (text.size() > size - 1) text.resize(size - 1);
  // The whole field is zeroed first, so a shorter text leaves none of the earlier text's bytes
  // behind.
  std::memset(block + offset, 0, size);
  std::memcpy(block + offset, text.data(), text.size());
}

int16_t call_shell(uint8_t* block, uint16_t key) {
  ShellCallback callback = shell_callback();
  // With no callback registered the result is -1, the same as a shell that declines. It is still
  // stored in the block, as 0xFFFF.
  int16_t result = callback != nullptr ? callback(key) : -1;
  put_u16(block + SHELL_RESULT_OFFSET, static_cast<uint16_t>(result));
  return result;
}

}  // namespace

uint16_t shell_key(uint16_t key) {
  uint8_t* block = runtime_settings().shell_block;
  if (block == nullptr || !is_shell_key(key)) return key;
  SavedArea whole;
  // Whatever is drawn during the callback is replaced by this saved copy of the full screen.
  save_area(1, 1, SCREEN_ROWS, SCREEN_COLUMNS, whole);
  int16_t result = call_shell(block, key);
  restore_area(whole);
  screen_refresh();
  // Only -1 returns, giving key 0. Any other result ends the process with code 0, so the function
  // never returns in that case.
  if (result == -1) return 0;
  std::exit(0);
}

void tell_shell_compiled(const std::string& source, const std::string& label) {
  uint8_t* block = runtime_settings().shell_block;
  if (block == nullptr) return;
  write_text(block, SHELL_SOURCE_OFFSET, SHELL_NAME_SIZE, source);
  write_text(block, SHELL_LABEL_OFFSET, SHELL_LABEL_SIZE, label);
}

void hand_over_after_errors(const std::string& source, const std::string& label) {
  uint8_t* block = runtime_settings().shell_block;
  if (block == nullptr) return;
  tell_shell_compiled(source, label);
  call_shell(block, SHELL_CORRECT_ERRORS_KEY);
  // The byte is set only after the callback's result has been stored in the block.
  block[SHELL_TAKE_OVER_OFFSET] = 1;
}

}  // namespace tvor
