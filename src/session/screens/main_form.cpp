/*
 * Builds the main form over the session's own strings. Each value is padded to its editable length
 * first, then the four text fields and a button without text are defined in field order on the
 * form "VOREN", and only the text fields are shown. pad skips a null pointer.
 */
#include "session/screens/main_form.h"

#include "runtime/text/text_ops.h"
#include "runtime/widgets/field_flags.h"
#include "runtime/widgets/form.h"
#include "session/screens/main_window.h"

namespace tvor {
namespace {

void pad(std::string* text, size_t length) {
  if (text != nullptr) pad_blanks(*text, length);
}

}  // namespace

void pad_main_form_values(const MainFormValues& values) {
  pad(values.source, FORM_NAME_LENGTH);
  pad(values.label, FORM_LABEL_LENGTH);
  pad(values.input, FORM_NAME_LENGTH);
  pad(values.output, FORM_NAME_LENGTH);
}

void build_main_form(const MainFormValues& values) {
  // The two file fields differ from the name fields only by also taking Ctrl-Enter.
  constexpr uint8_t NAME_FLAGS = FF_LEFT_ALIGN | FF_UPPER;
  constexpr uint8_t FILE_FLAGS = NAME_FLAGS | FF_CTRL_ENTER;
  draw_field_texts();
  // Padding happens before the fields are defined, so each field edits a string of its full
  // length.
  pad_main_form_values(values);
  begin_form("VOREN", false);
  define_text_field(form_field_row(SOURCE_FIELD), FORM_FIELD_COLUMN, NAME_FIELD_WIDTH,
                    values.source, NAME_FLAGS, "");
  define_text_field(form_field_row(LABEL_FIELD), FORM_FIELD_COLUMN, LABEL_FIELD_WIDTH, values.label,
                    NAME_FLAGS, "");
  define_text_field(form_field_row(INPUT_FIELD), FORM_FIELD_COLUMN, NAME_FIELD_WIDTH, values.input,
                    FILE_FLAGS, "");
  define_text_field(form_field_row(OUTPUT_FIELD), FORM_FIELD_COLUMN, NAME_FIELD_WIDTH,
                    values.output, FILE_FLAGS, "");
  // The required button on the separator is field 5, reached after leaving Output File forwards.
  define_button_field(SEPARATOR_ROW, BUTTON_COLUMN, "", 0, FF_REQUIRED, "");
  // Only fields 1 to 4 are shown; the button has nothing to show.
  show_fields(SOURCE_FIELD, OUTPUT_FIELD);
}

}  // namespace tvor
