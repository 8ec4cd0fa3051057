// The help context: what F1 shows help for. Forms publish the current field's
// topic and position here (and set_anchor does for areas without a field);
// the help system reads it. One for the whole run, like the screen.
#pragma once

#include <string>

namespace tvor {

struct HelpContext {
  std::string topic;      // at most 8 characters: the current field's name, or ""
  std::string form_name;  // the current form's name: the topic when `topic` is empty
  int row = 1;            // the help area (the `field anchor`): where the
  int column = 1;         // field or area lies that help refers to
  int width = 0;
};

HelpContext& help_context();

}  // namespace tvor
