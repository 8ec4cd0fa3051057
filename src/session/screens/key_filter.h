// The session's key filter, installed in the keyboard reader at entry: it
// sees every function key before the form, list or window that reads keys.
#pragma once

#include <cstdint>

namespace tvor {

// F1 and Shift-F1: help on the current help context (swallowed, unless help
// was left with a function key that the filter then handed back). F2 to F10
// and Shift-F2 to Shift-F10 go to a parent shell (shell_key). Every other key
// is returned unchanged.
uint16_t session_key_filter(uint16_t key);

}  // namespace tvor
