// runtime/help: Context help: the help file format and reader, help contexts,
// the help window.
//
// Context help: the stay in help, from F1 to Esc. Finds and loads the help
// file (help_reader.h), shows topics in their windows (help_window.h), walks
// hotspots and keeps the history of visited topics. Its only messages are
// its own error window's: "No help is available", "Help file cannot be
// found", "No help for this topic can be found".
//
// The topic index is loaded on first use and kept, with the hotspot last
// chosen on each screen, until the help file name is set again; the help file
// itself is open only during a stay in help.
#pragma once

#include <string>
#include <string_view>

namespace tvor {

// Names the help file (".HLP" added when the name has no extension) and
// marks its topic index as not loaded. It is looked for in the current
// directory, then along the program's PATH.
void set_help_file(std::string_view name);
const std::string& help_file_name();

// A stay in help on `topic` for the help area at (row, column, width); a row
// or column off the screen is taken as 1. Key filters are off meanwhile.
// Returns 0, or, when help was left with a function key it does not use,
// what the key filter active before help returns for that key. A topic
// "RETURN" shows nothing.
int show_help(int row, int column, int width, std::string_view topic);

// F1: help for the help context (runtime/help/help_context.h): its topic, or the
// form's name when the topic is empty. Returns what show_help returns.
int show_context_help();

}  // namespace tvor
