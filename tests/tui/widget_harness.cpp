// A small program for the terminal tests of the widgets: a form with a name
// field, a file field and a button without text, on the real terminal.
// Leaving the file field forwards runs the file selection dialog; every
// result is written on the lines under the form.
#include <cstdio>
#include <string>

#include "runtime/screen/colour_settings.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/window.h"
#include "runtime/startup/startup.h"
#include "runtime/widgets/file_list.h"
#include "runtime/widgets/file_select.h"
#include "runtime/widgets/form.h"

namespace {

void say(int row, const std::string& text) {
  tvor::put_text(text.c_str(), row, 3, 76, 0x1F, tvor::TF_ATTR | tvor::TF_PAD_BLANK);
}

}  // namespace

int main() {
  using namespace tvor;
  start_runtime(9);
  draw_window(1, 1, 25, 80, 0x1F, 0x1F, 0);
  put_text("Widget harness", 2, 3, 0, 0x1E, TF_ATTR);
  put_text("Name:", 5, 3, 0, 0x1F, TF_ATTR);
  put_text("File:", 7, 3, 0, 0x1F, TF_ATTR);
  std::string name(30, ' ');
  std::string file(40, ' ');
  begin_form("HARNESS", false);
  define_text_field(5, 20, 30, &name, 0, "NAME");
  define_text_field(7, 20, 40, &file, FF_UPPER | FF_LEFT_ALIGN, "FILE");
  define_button_field(9, 20, "", 0, FF_REQUIRED, "GO");
  show_fields(1, 2);
  for (;;) {
    int r = run_form();
    if (r == FORM_LEFT || r == FORM_EMPTY) break;
    if (r == 1) say(21, "NAME [" + name + "]");
    if (r == 2) {
      set_anchor(7, 20, 40, "FILSEL");
      int result = select_file(file, ".TAL", show_file_list);
      show_fields(2, 2);
      say(22, "RESULT " + std::to_string(result) + " [" + file + "]");
      if (result != SELECT_CHOSEN) set_form_field(2);
    }
    if (r == 3) {
      say(23, "GO");
      set_form_field(1);
    }
  }
  return 0;
}
