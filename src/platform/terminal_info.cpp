// What terminfo says about the terminal (kept apart: term.h defines macros
// such as `columns` and `lines`).
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "platform/terminal.h"

#include <curses.h>
#include <term.h>

namespace tvor {

bool terminal_has_colours() {
  static int answer = -1;
  if (answer < 0) {
    const char* term = std::getenv("TERM");
    int err = 0;
    if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) {
      answer = 0;
    } else if (setupterm(nullptr, STDOUT_FILENO, &err) == OK) {
      int colours = tigetnum(const_cast<char*>("colors"));
      answer = colours >= 8 ? 1 : 0;
      del_curterm(cur_term);
    } else {
      answer = 1;  // a terminal terminfo does not know: take it for the usual xterm-like one
    }
  }
  return answer == 1;
}

}  // namespace tvor
