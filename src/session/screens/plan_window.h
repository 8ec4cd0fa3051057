// The plan of the restructure on the mapping screen (F3): the text a batch
// plan prints, in a framed window over the lower area of the main window,
// scrolled with the keys of a pick list and closed with Esc or F3. The
// window only shows the lines it is given; the plan itself comes from
// session/plan (plan_conversion_facts, plan_text), as it does for --plan.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tvor {

// The window: rows 10 to 23 (the lower area) across the whole screen; the
// plan's first line is its title, the others scroll below it.
constexpr int PLAN_WINDOW_ROW = 10;
constexpr int PLAN_WINDOW_HEIGHT = 14;
constexpr int PLAN_WINDOW_COLUMN = 1;
constexpr int PLAN_WINDOW_WIDTH = 80;
// Characters shown on each line (the list's margins inside the frame).
constexpr int PLAN_TEXT_WIDTH = PLAN_WINDOW_WIDTH - 6;

// Cuts one line of the plan into lines of at most `width` characters. A line
// that fits stays whole. When what follows its last gap of two blanks or
// more fits on a line of its own (a table's last column), the line breaks
// there and that part goes on the next line flush right. Otherwise it breaks
// at its last blank within the width and goes on indented four more than the
// line began; a word wider than the line is cut.
std::vector<std::string> wrap_plan_line(std::string_view line, int width);

// Shows `text` (the plan's lines as plan_text writes them, in UTF-8) until
// the user closes the window; the screen under it comes back as it was.
// 0, or -1 when its lines did not fit in the memory pool (nothing shown).
int show_plan_window(const std::string& text);

}  // namespace tvor
