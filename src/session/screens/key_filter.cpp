#include "session/screens/key_filter.h"

#include "runtime/help/help.h"
#include "runtime/screen/key_codes.h"
#include "session/entry/shell_handover.h"

namespace tvor {

uint16_t session_key_filter(uint16_t key) {
  switch (key) {
    case KEY_F1:
    case key_shift_f(1):
      // Help returns 0, or what this filter made of a function key that
      // left it (so such a key is not lost).
      return static_cast<uint16_t>(show_context_help());
    // F2 to F10 and Shift-F2 to Shift-F10 belong to the development shell's
    // callback when the program was started by it.
    default:
      return shell_key(key);
  }
}

}  // namespace tvor
