// The help-file builder: turns a readable help source into the help file
// that the program shows with F1 (runtime/help/help_file_format.h).
//
// The source is UTF-8 text. Each topic starts with a header line
//
//   [NAME] title="Shown in the top frame line" key=value ...
//
// followed by the lines of its screen. A line starting with '#' is a comment.
// Blank lines at the end of a topic are dropped. Header keys:
//
//   title="..."       text centred in the top frame line
//   size=WxH          the window's size, frame included (default: fitted to
//                     the text, one blank column each side)
//   at=ROW,COLUMN     fixed placement of the top left corner (default: beside
//                     the field the help is for)
//   text=XX           colours as two hex digits (background, foreground):
//   frame=XX          text, frame, <b> highlight and hotspots
//   bold=XX
//   hotspot=XX
//   selected=XX|swap|bright|blink
//                     the look of the current hotspot: an attribute with an
//                     odd foreground colour, or how it derives from the normal
//                     look (these may be joined with '+')
//   link=NAME         a screen without hotspots: Enter and PgDn lead to NAME
//
// A header [*] sets the defaults for the topics after it.
//
// Screen lines: text as it is shown, with this markup:
//   {text|NAME}       a hotspot showing "text" that leads to topic NAME
//   <b>...</b>        highlighted text; <XX>...</> text in attribute XX
//   ---               a line on its own: a separator across the window
//   \{ \< \\ \#       the characters themselves
// A hotspot must lead to a topic of the source (or to RETURN, which leaves help).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tvor {

// Builds the help file from `source`, with cells of `cell_size` bytes (2, or
// 1 for the compact format). Returns 0, or -1 with one message per fault
// ("line N: ...") in `errors`; `out` is then empty.
int build_help_file(std::string_view source, int cell_size, std::vector<uint8_t>& out,
                    std::vector<std::string>& errors);

}  // namespace tvor
