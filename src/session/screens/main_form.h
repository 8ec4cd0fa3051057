// The main form "VOREN": Source File, Label, Input File and Output File on
// rows 5 to 8, and a button without text on the separator, so that leaving
// the Output File field forwards is followed by field 5 (go). The form edits
// the session's own strings in place.
#pragma once

#include <string>

namespace tvor {

constexpr size_t FORM_NAME_LENGTH = 78;  // source, input and output names, blank-padded
constexpr size_t FORM_LABEL_LENGTH = 16;

struct MainFormValues {
  std::string* source = nullptr;
  std::string* label = nullptr;
  std::string* input = nullptr;
  std::string* output = nullptr;
};

// Pads every value with blanks to its length on the form (the editable size).
void pad_main_form_values(const MainFormValues& values);

// Draws the four texts, shows the values, and begins the form with its five
// fields (flags 3, 3, 131, 131 and 8).
void build_main_form(const MainFormValues& values);

}  // namespace tvor
