// runtime/widgets: The widgets: forms, the entry editor, pick lists, the file
// selection list and dialog.
//
// FieldFlags: the option bits of a form field, shared by the form and the
// entry editor (which takes the upper, lower, numeric and Ctrl-Enter bits).
#pragma once

#include <cstdint>

namespace tvor {

constexpr uint8_t FF_LEFT_ALIGN = 0x01;  // moved left after a forward exit, shown again
constexpr uint8_t FF_UPPER = 0x02;       // letters entered in upper case
constexpr uint8_t FF_NUMERIC = 0x04;     // only 0-9 . - e E; block cursor
constexpr uint8_t FF_REQUIRED = 0x08;    // a blank value cannot be left forwards
constexpr uint8_t FF_LOWER = 0x10;       // lower case; with FF_UPPER: first upper, rest lower
constexpr uint8_t FF_SKIP = 0x20;        // passed over, never edited
constexpr uint8_t FF_STOP = 0x40;        // moving back always stops here
constexpr uint8_t FF_CTRL_ENTER = 0x80;  // Ctrl-Enter here completes the form

}  // namespace tvor
