// Forms driven by scripted keys: navigation between fields, the required-field
// alarm, buttons, drawing and the published help context.
#include "runtime/widgets/form.h"

#include <gtest/gtest.h>

#include "runtime/screen/key_codes.h"
#include "widget_test_support.h"

namespace tvor {
namespace {

class FormTest : public WidgetTest {
 protected:
  void TearDown() override {
    end_form();
    WidgetTest::TearDown();
  }
  // The session's main form: four text fields and a button without text.
  void main_form() {
    for (auto& v : values) v = std::string(20, ' ');
    begin_form("VOREN", false);
    define_text_field(5, 20, 20, &values[0], 3, "SOURCE");
    define_text_field(6, 20, 20, &values[1], 3, "LABEL");
    define_text_field(7, 20, 20, &values[2], 131, "INPUT");
    define_text_field(8, 20, 20, &values[3], 131, "");
    define_button_field(10, 20, "", 0, 8, "GO");
  }
  std::string values[4];
};

TEST_F(FormTest, MainFormNavigation) {
  main_form();
  script_keys({KEY_ESC});
  EXPECT_EQ(run_form(), FORM_LEFT) << "Esc in field 1 leaves the form";

  main_form();
  script_keys({'a', KEY_ENTER});
  EXPECT_EQ(run_form(), 1);
  EXPECT_EQ(values[0].substr(0, 2), "A ") << "upper-case field";
  script_keys({KEY_ESC, KEY_ENTER});
  EXPECT_EQ(run_form(), 1) << "Esc in field 2 goes back to field 1";
  script_keys({KEY_ENTER});
  EXPECT_EQ(run_form(), 2);
  EXPECT_EQ(current_form_field(), 3);

  // Ctrl-Enter: refused in field 1 and 2, completes the form in 3 and 4.
  uint32_t before = tones();
  script_keys({KEY_CTRL_ENTER});
  EXPECT_EQ(run_form(), FORM_COMPLETED);
  EXPECT_EQ(current_form_field(), 4);
  EXPECT_EQ(tones(), before);
  set_form_field(2);
  script_keys({KEY_CTRL_ENTER, KEY_ENTER});
  EXPECT_EQ(run_form(), 2);
  EXPECT_EQ(tones(), before + 1);
}

// Ctrl-Enter in each field of the main form: fields 1 and 2 refuse it with
// the tone and stay; the name fields 3 and 4 complete the form.
TEST_F(FormTest, CtrlEnterInEachFieldOfTheMainForm) {
  struct Case {
    int field;
    int result;
    int current_after;
    uint32_t tones;
  };
  const Case cases[] = {
      {1, 1, 2, 1}, {2, 2, 3, 1}, {3, FORM_COMPLETED, 4, 0}, {4, FORM_COMPLETED, 5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    main_form();
    set_form_field(c.field);
    const uint32_t before = tones();
    script_keys({KEY_CTRL_ENTER});
    if (c.result != FORM_COMPLETED) script_keys({KEY_ENTER});
    EXPECT_EQ(run_form(), c.result);
    EXPECT_EQ(current_form_field(), c.current_after);
    EXPECT_EQ(tones() - before, c.tones);
  }
}

TEST_F(FormTest, EmptyButtonReturnsAtOnce) {
  main_form();
  set_form_field(5);
  EXPECT_EQ(run_form(), 5);  // no key is read: the script is empty
  EXPECT_TRUE(snapshots().empty());
  EXPECT_EQ(current_form_field(), 0);
  // Called again after the last field was left: the tone, then the last field.
  uint32_t before = tones();
  EXPECT_EQ(run_form(), 5);
  EXPECT_EQ(tones(), before + 1);
}

TEST_F(FormTest, JumpForwardThenEscGoesBackPastTheSkippedFields) {
  main_form();
  script_keys({KEY_ENTER});
  ASSERT_EQ(run_form(), 1);
  script_keys({KEY_ENTER});
  ASSERT_EQ(run_form(), 2);
  script_keys({KEY_ENTER});
  ASSERT_EQ(run_form(), 3);
  set_form_field(1);  // field 3 stays reached; the jump from 1 to 4 forgets it
  script_keys({KEY_ENTER});
  ASSERT_EQ(run_form(), 1);
  set_form_field(4);
  script_keys({KEY_ESC, KEY_ENTER});
  EXPECT_EQ(run_form(), 1) << "Esc in field 4 went back to field 1";
}

TEST_F(FormTest, EscStopsAtReachedAndStopFields) {
  std::string v[4] = {"a", "b", "c", "d"};
  begin_form("F", true);
  define_text_field(1, 1, 1, &v[0], 0, "");
  define_text_field(2, 1, 1, &v[1], FF_STOP, "");
  define_text_field(3, 1, 1, &v[2], FF_SKIP, "");
  define_text_field(4, 1, 1, &v[3], 0, "");
  script_keys({KEY_ENTER});
  ASSERT_EQ(run_form(), 1);
  set_form_field(4);  // field 2 is jumped over, but is a stop field
  script_keys({KEY_UP, KEY_ENTER});
  EXPECT_EQ(run_form(), 2);
  EXPECT_EQ(current_form_field(), 3);
  // The skipped field 3 is passed over going forwards.
  script_keys({KEY_ENTER});
  EXPECT_EQ(run_form(), 4);
  // With the no-exit option, Esc in the first stop field stays in the form
  // with the error tone.
  set_form_field(1);
  uint32_t before = tones();
  script_keys({KEY_ESC, KEY_ENTER});
  EXPECT_EQ(run_form(), 1);
  EXPECT_EQ(tones(), before + 1);
}

TEST_F(FormTest, RequiredFieldAlarmBlinksWaitsAndEditsAgain) {
  std::string v = "    ";
  begin_form("F", false);
  define_text_field(3, 10, 4, &v, FF_REQUIRED, "NEED");
  script_keys({KEY_ENTER});
  when_dry({'x'});        // the key that ends the alarm, then typed into the field
  when_dry({KEY_ENTER});  // the field is no longer blank
  EXPECT_EQ(run_form(), 1);
  EXPECT_EQ(v, "x   ");
  ASSERT_EQ(snapshots().size(), 2u);
  const Snapshot& alarm = snapshots()[0];
  EXPECT_EQ(alarm.text(3, 10, 4), "\xDB\xDB\xDB\xDB");
  EXPECT_EQ(alarm.attribute(3, 10), colour(COLOUR_FIELD) | 0x80);
  EXPECT_EQ(alarm.cursor_shape, CURSOR_HIDDEN);
  EXPECT_EQ(tones(), 2u);

  // Ctrl-Esc leaves without the alarm.
  v = "    ";
  begin_form("F", false);
  define_text_field(3, 10, 4, &v, FF_REQUIRED, "NEED");
  script_keys({KEY_CTRL_ESC});
  EXPECT_EQ(run_form(), FORM_LEFT);
  EXPECT_EQ(tones(), 2u);
}

TEST_F(FormTest, LeftAlignMovesTheValueLeft) {
  std::string v = "  ab  ";
  begin_form("F", false);
  define_text_field(2, 5, 6, &v, FF_LEFT_ALIGN, "");
  script_keys({KEY_ENTER});
  EXPECT_EQ(run_form(), 1);
  EXPECT_EQ(v, "ab    ");
  EXPECT_EQ(screen_row_text(2).substr(4, 6), "ab    ");
}

TEST_F(FormTest, ButtonWithTextWaitsForItsKeys) {
  std::string v = "x";
  begin_form("F", false);
  define_text_field(1, 1, 1, &v, 0, "");
  define_button_field(5, 30, "< OK >", 0, 0, "OKBTN");
  put_text("under", 5, 30, 0, 0x17, TF_ATTR);
  Snapshot before = take_snapshot();
  set_form_field(2);
  script_keys({'z', KEY_F1 + 2});
  when_dry({KEY_ENTER});
  uint32_t tones_before = tones();
  EXPECT_EQ(run_form(), 2);
  EXPECT_EQ(tones(), tones_before + 2);
  ASSERT_EQ(snapshots().size(), 1u);
  EXPECT_EQ(snapshots()[0].text(5, 30, 6), "< OK >");
  EXPECT_EQ(snapshots()[0].attribute(5, 30), colour(COLOUR_FIELD_EDITED));
  EXPECT_EQ(help_context().topic, "OKBTN");
  EXPECT_EQ(take_snapshot().row(5), before.row(5)) << "the button's cells are given back";
  set_form_field(2);
  script_keys({KEY_UP, KEY_ENTER});
  EXPECT_EQ(run_form(), 1) << "Up on the button goes back";
  set_form_field(2);
  script_keys({KEY_CTRL_Q});
  EXPECT_EQ(run_form(), FORM_LEFT);
}

TEST_F(FormTest, PublishesTopicAndAnchor) {
  main_form();
  EXPECT_EQ(help_context().topic, "VOREN");
  set_form_field(4);
  when_dry({KEY_ENTER});
  run_form();
  EXPECT_EQ(help_context().topic, "") << "field 4 has no name: the form name holds";
  EXPECT_EQ(help_context().form_name, "VOREN");
  EXPECT_EQ(help_context().row, 8);
  EXPECT_EQ(help_context().column, 20);
  EXPECT_EQ(help_context().width, 20);
  set_form_field(1);
  when_dry({KEY_ENTER});
  run_form();
  EXPECT_EQ(help_context().topic, "SOURCE");
  set_anchor(20, 3, 40, "MAPPINGSCREEN");
  EXPECT_EQ(help_context().topic, "MAPPINGS");
  EXPECT_EQ(help_context().row, 20);
  EXPECT_EQ(help_context().width, 40);
}

TEST_F(FormTest, ShowAndBlankFields) {
  main_form();
  values[0].replace(0, 3, "ONE");
  values[1].replace(0, 3, "TWO");
  values[2].replace(0, 3, "SIX");
  show_fields(-3, 1);
  EXPECT_EQ(screen_row_text(5).substr(19, 3), "ONE");
  EXPECT_EQ(screen_row_text(7).substr(19, 3), "SIX");
  EXPECT_EQ(screen_attribute_at(5, 20), colour(COLOUR_FIELD));
  EXPECT_EQ(screen_attribute_at(6, 39), colour(COLOUR_FIELD));
  EXPECT_EQ(screen_attribute_at(7, 20), colour(COLOUR_FIELD_EDITED));
  EXPECT_EQ(screen_char_at(8, 20), ' ') << "field 4 not drawn";
  blank_fields(2, 0);
  EXPECT_EQ(screen_row_text(5).substr(19, 3), "   ");
  EXPECT_EQ(screen_row_text(6).substr(19, 3), "   ");
  EXPECT_EQ(screen_row_text(7).substr(19, 3), "SIX");
}

TEST_F(FormTest, OutOfMemoryMakesTheFormInert) {
  end_form();
  init_far_pool(100);  // room for one field only
  std::string v[3] = {"a", "b", "c"};
  begin_form("F", false);
  for (auto& value : v) define_text_field(1, 1, 1, &value, 0, "");
  show_fields(1, 3);
  EXPECT_EQ(screen_char_at(1, 1), ' ');
  EXPECT_EQ(run_form(), FORM_EMPTY);
  // A new form starts clean.
  end_form();
  init_far_pool(1u << 20);
  begin_form("G", false);
  EXPECT_EQ(run_form(), FORM_EMPTY) << "no fields";
  set_form_field(1);  // with no fields: counts as out of memory
  define_text_field(1, 1, 1, &v[0], 0, "");
  EXPECT_EQ(run_form(), FORM_EMPTY);
  begin_form("H", false);
  define_text_field(1, 1, 1, &v[0], 0, "");
  script_keys({KEY_ENTER});
  EXPECT_EQ(run_form(), 1);
}

}  // namespace
}  // namespace tvor
