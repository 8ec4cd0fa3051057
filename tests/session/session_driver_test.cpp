// The session driver's control flow and exit codes, driven with fake steps.
#include "session/steps/session_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "runtime/screen/colour_settings.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/sound.h"
#include "runtime/startup/runtime_settings.h"
#include "session/screens/main_window.h"

namespace tvor {
namespace {

// Steps that answer from a table (missing entries succeed) and log each call.
class FakeSteps : public SessionSteps {
 public:
  // Maps a step name to its code; a name not in the table gets the fallback each step passes to
  // get.
  std::map<std::string, int> answer;
  // Every logged call in order; the tests join it with blanks and compare it with the expected
  // path.
  std::vector<std::string> calls;
  bool has_memo = false;

  // Logs the step, then answers from the table or with the fallback.
  int get(const std::string& step, int fallback) {
    calls.push_back(step);
    auto it = answer.find(step);
    return it == answer.end() ? fallback : it->second;
  }
  std::deque<int> form_codes;  // run_form's answers in turn; -1 once used up
  int run_form(SessionState&, int cursor) override {
    // "form@N" shows where the driver put the cursor; "form" means no cursor was given.
    calls.push_back(cursor > 0 ? "form@" + std::to_string(cursor) : "form");
    // An empty queue answers -1, which the driver takes as Esc and ends with 0, so each
    // interactive case stops once its codes are used.
    if (form_codes.empty()) return -1;
    int code = form_codes.front();
    form_codes.pop_front();
    return code;
  }
  void build_form(SessionState&) override {
    // Builds are logged only for the one case that checks them.
    if (log_form_builds) calls.push_back("build");
  }
  bool log_form_builds = false;
  std::deque<int> compile_codes;  // compile_and_build's answers in turn, before `answer`
  std::string picked_label = "CUSTOMERS";
  // A 0 answer stands for a label being chosen: it sets CUSTOMERS as the second in the list. Other
  // answers leave the state alone.
  int label_pick_list(SessionState& state) override {
    int r = get("pick", 0);
    if (r == 0) {
      state.label = picked_label;
      state.label_occurrence = 2;
    }
    return r;
  }
  // 1 is a found source. The cases use 2 for not found, 3 for an invalid name and -1 for a left
  // dialog.
  int check_source(SessionState&) override { return get("source", 1); }
  // Every call records the label and occurrence it compiled with. While compile_codes last, they
  // answer and "compile" is logged here; after that get logs and answers.
  int compile_and_build(SessionState& state) override {
    compiled_labels.push_back(state.label + "#" + std::to_string(state.label_occurrence));
    if (compile_codes.empty()) return get("compile", 0);
    calls.push_back("compile");
    int code = compile_codes.front();
    compile_codes.pop_front();
    return code;
  }
  std::vector<std::string> compiled_labels;
  // 1 carries on in convert mode. 0 is create mode, which skips the mapping, the mapping screen,
  // the conversion and the key build.
  int check_input_file(SessionState&) override { return get("input", 1); }
  // 1 accepts the output file; 0 refuses it.
  int accept_output_file(SessionState&) override { return get("output", 1); }
  bool layout_has_memo() const override { return has_memo; }
  int automatic_mapping(SessionState&) override { return get("mapping", 0); }
  // Logged only when a case answers it, so the other cases' logs stay short.
  int prepare_mapping(SessionState&) override {
    // Answers STEP_DONE and logs nothing unless a case gives "prepare" an answer.
    return answer.count("prepare") != 0 ? get("prepare", STEP_DONE) : STEP_DONE;
  }
  // 3 carries on to the final stage. The cases use 1 to end the program and 2 to go back to the
  // output field.
  int mapping_screen(SessionState&) override { return get("screen", 3); }
  // Logged as create(new) in create mode. For CREATE_IN_USE it leaves a reason in failure_text,
  // which the driver shows as the error.
  int create_output_files(SessionState& state, bool create) override {
    int r = get(create ? "create(new)" : "create", 0);
    if (r == CREATE_IN_USE) state.failure_text = "C:\\NEW.DAT is in use by another tvor run";
    return r;
  }
  int convert_records(SessionState&) override { return get("convert", 0); }
  int put_new_files_in_place(SessionState&) override { return get("rename", 0); }
  int build_key_files(SessionState& state) override {
    int r = get("keys", 0);
    // Any "duplicates" entry, whatever its value, reports duplicates found.
    state.duplicates_found = answer.count("duplicates") != 0;
    return r;
  }
  void duplicate_notice(SessionState&) override { calls.push_back("notice"); }
  void clean_up(SessionState&) override { calls.push_back("cleanup"); }
  void release_layout(SessionState&) override { calls.push_back("release"); }
  void wait_for_key() override { calls.push_back("key"); }
};

std::string joined(const std::vector<std::string>& calls) {
  std::string out;
  for (const auto& c : calls) out += (out.empty() ? "" : " ") + c;
  return out;
}

// One run: silent for a silent batch, the step answers, the exit code, the expected call path and
// the last error ("" for none).
struct Case {
  const char* name;
  bool silent;
  std::map<std::string, int> answer;
  int exit_code;
  const char* calls;
  const char* error;  // last error on the message line
};

// Each case follows the calls and exit code from release to cleanup. Exit 0 ends a run that
// finished or handed over, 4 one stopped by a refusal or the user, 1 a compile short of memory,
// and 5 a failed create, conversion, key build or rename. cleanup runs once create has been tried,
// and keys are built before anything is renamed. An automatic run on screen waits for a key and
// exits 4 where a batch exits 5.
TEST(SessionDriver, AutomaticRunAndSilentBatchFlowAndExitCodes) {
  // The full convert-mode path.
  const char* convert_ok =
      "release source compile input output mapping screen create convert keys rename cleanup";
  const Case cases[] = {
      {"batch convert", true, {}, 0, convert_ok, ""},
      {"batch create mode",
       true,
       {{"input", 0}},
       0,
       "release source compile input output create(new) rename cleanup",
       ""},
      {"missing source", true, {{"source", 2}}, 4, "release source", "Input file not found"},
      {"source dialog left", true, {{"source", -1}}, 4, "release source", ""},
      {"source errors", true, {{"compile", -2}}, 4, "release source compile", "Source errors"},
      {"label not found",
       true,
       {{"compile", -1}},
       4,
       "release source compile",
       "File label CUSTFILE not found in CUST"},
      {"compile out of memory",
       true,
       {{"compile", -3}},
       1,
       "release source compile",
       "Insufficient memory"},
      {"hand-over to correct errors",
       true,
       {{"compile", COMPILE_HAND_OVER}},
       0,
       "release source compile",
       ""},
      {"input refused", true, {{"input", -1}}, 4, "release source compile input", ""},
      {"output refused", true, {{"output", 0}}, 4, "release source compile input output", ""},
      // Refused, not failed: another run is making the same file.
      {"new data file in use",
       true,
       {{"create", CREATE_IN_USE}},
       4,
       "release source compile input output mapping screen create cleanup",
       "C:\\NEW.DAT is in use by another tvor run"},
      {"new data file in use, create mode",
       true,
       {{"input", 0}, {"create(new)", CREATE_IN_USE}},
       4,
       "release source compile input output create(new) cleanup",
       "C:\\NEW.DAT is in use by another tvor run"},
      {"mapping entries refused: exit 4, nothing created",
       true,
       {{"mapping", MAPPING_REFUSED}},
       4,
       "release source compile input output mapping",
       ""},
      {"mapping entries refused in create mode",
       true,
       {{"input", 0}, {"prepare", MAPPING_REFUSED}},
       4,
       "release source compile input output prepare",
       ""},
      {"mapping out of memory fails the step",
       true,
       {{"mapping", -1}},
       4,
       "release source compile input output mapping",
       "Insufficient memory"},
      {"create fails: exit 5",
       true,
       {{"create", -1}},
       5,
       "release source compile input output mapping screen create cleanup",
       "Cannot create data file"},
      {"conversion fails: exit 5",
       true,
       {{"convert", -1}},
       5,
       "release source compile input output mapping screen create convert cleanup",
       "Cannot write to data file"},
      {"rename fails: exit 5", true, {{"rename", -1}}, 5, convert_ok, "Cannot rename data file"},
      {"key build fails before anything is renamed: exit 5",
       true,
       {{"keys", -1}},
       5,
       "release source compile input output mapping screen create convert keys cleanup",
       "Cannot create key file"},
      {"create mode create fails",
       true,
       {{"input", 0}, {"create(new)", -1}},
       5,
       "release source compile input output create(new) cleanup",
       "Cannot create data file"},
      {"memo prompt abort: nothing renamed", true, {{"rename", 1}}, 0, convert_ok, ""},
      {"batch shows no duplicate notice", true, {{"duplicates", 1}}, 0, convert_ok, ""},
      {"automatic run shows the notice",
       false,
       {{"duplicates", 1}},
       0,
       "release source compile input output mapping screen create convert keys rename notice "
       "cleanup",
       ""},
      {"automatic run failure waits for a key, exit 4",
       false,
       {{"convert", -1}},
       4,
       "release source compile input output mapping screen create convert cleanup key",
       "Cannot write to data file"},
      {"automatic run, no label: key, exit 4",
       false,
       {{"compile", -1}},
       4,
       "release source compile key",
       "No file label found"},
      {"automatic run, source errors",
       false,
       {{"compile", -2}},
       4,
       "release source compile key",
       "Source errors"},
      {"mapping screen ends the program",
       false,
       {{"screen", 1}},
       0,
       "release source compile input output mapping screen",
       ""},
      {"mapping screen back to output",
       false,
       {{"screen", 2}},
       4,
       "release source compile input output mapping screen key",
       ""},
  };
  // runtime_settings() holds settings every test shares, so they are reset with sound off before
  // the cases and reset again at the end.
  runtime_settings() = RuntimeSettings{};
  runtime_settings().sound_on = false;
  for (const Case& c : cases) {
    // The screen is off exactly in the silent cases.
    runtime_settings().screen_off = c.silent;
    reset_screen();
    SessionState state;
    state.source = "CUST";
    state.label = "CUSTFILE";
    // Every case begins as an automatic run; the silent ones are also a silent batch that runs
    // through.
    state.automatic_run = state.started_automatic = true;
    state.silent_batch = state.run_through = c.silent;
    // The message line is told separately whether to write errors to standard error.
    state.messages.set_silent_batch(c.silent);
    FakeSteps steps;
    steps.answer = c.answer;
    ::testing::internal::CaptureStderr();
    int code = run_session_driver(state, steps);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, c.exit_code) << c.name;
    EXPECT_EQ(joined(steps.calls), c.calls) << c.name;
    EXPECT_EQ(state.messages.last_error(), c.error) << c.name;
    // Silent batch names every error on standard error, one line each.
    std::string expected_err = c.silent && *c.error ? "tvor: " + std::string(c.error) + "\n" : "";
    // Standard error is checked only for silent runs.
    if (c.silent) {
      EXPECT_EQ(err, expected_err) << c.name;
    }
  }
  runtime_settings() = RuntimeSettings{};
}

// What the steps know of why goes to standard error in place of the screen's
// short text, one line per failure; the screen keeps its text.
TEST(SessionDriver, StandardErrorSaysWhyInOneLine) {
  // Adds to FakeSteps a source path that failed and a why() that appends a cause to the short
  // text.
  class WhySteps : public FakeSteps {
   public:
    int check_source(SessionState& state) override {
      int r = FakeSteps::check_source(state);
      // source_tried is set only when the source step did not return 1, so only those messages can
      // name it.
      if (r != 1) state.source_tried = "C:\\NOSUCH.TAL";
      return r;
    }
    // The driver passes the short error text, and what this returns becomes last_why.
    std::string why(SessionState&, std::string_view text) override {
      return std::string(text) + ": cannot write C:\\CUST.T00: read-only file system";
    }
  };
  struct WhyCase {
    const char* name;
    bool silent;
    std::map<std::string, int> answer;
    int exit_code;
    const char* error;  // on the screen
    const char* why;    // on standard error (silent batch) or kept for the end
  };
  // The write failures and source errors go through why(). A source not found and an invalid name
  // name source_tried instead, and a missing label names the label and the source. In the
  // non-silent case last_why is still kept but standard error stays empty.
  const WhyCase cases[] = {
      {"create", true, {{"create", -1}}, 5, "Cannot create data file",
       "Cannot create data file: cannot write C:\\CUST.T00: read-only file system"},
      {"convert", true, {{"convert", -1}}, 5, "Cannot write to data file",
       "Cannot write to data file: cannot write C:\\CUST.T00: read-only file system"},
      {"keys", true, {{"keys", -1}}, 5, "Cannot create key file",
       "Cannot create key file: cannot write C:\\CUST.T00: read-only file system"},
      {"rename", true, {{"rename", -1}}, 5, "Cannot rename data file",
       "Cannot rename data file: cannot write C:\\CUST.T00: read-only file system"},
      {"source errors", true, {{"compile", -2}}, 4, "Source errors",
       "Source errors: cannot write C:\\CUST.T00: read-only file system"},
      {"source not found", true, {{"source", 2}}, 4, "Input file not found",
       "Source file C:\\NOSUCH.TAL not found"},
      {"invalid source name", true, {{"source", 3}}, 4, "Invalid filename",
       "Invalid filename: C:\\NOSUCH.TAL"},
      {"label missing, nobody to pick one", false, {{"compile", -1}}, 4, "No file label found",
       "File label CUSTFILE not found in CUST"},
      {"automatic run, final stage", false, {{"convert", -1}}, 4, "Cannot write to data file",
       "Cannot write to data file: cannot write C:\\CUST.T00: read-only file system"},
  };
  runtime_settings() = RuntimeSettings{};
  runtime_settings().sound_on = false;
  for (const WhyCase& c : cases) {
    SCOPED_TRACE(c.name);
    runtime_settings().screen_off = c.silent;
    reset_screen();
    SessionState state;
    state.source = "CUST";
    state.label = "CUSTFILE";
    state.automatic_run = state.started_automatic = true;
    state.silent_batch = state.run_through = c.silent;
    state.messages.set_silent_batch(c.silent);
    WhySteps steps;
    steps.answer = c.answer;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run_session_driver(state, steps), c.exit_code);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(state.messages.last_error(), c.error);
    EXPECT_EQ(state.messages.last_why(), c.why);
    // Silent runs print the why, not the screen's short text.
    EXPECT_EQ(err, c.silent ? "tvor: " + std::string(c.why) + "\n" : "");
  }
  runtime_settings() = RuntimeSettings{};
}

// The interactive loop: every run_form code, the cursor after each failure,
// Ctrl-Enter running steps 3 to 5 and the final stage, the label pick list.
TEST(SessionDriver, InteractiveFormLoop) {
  struct InteractiveCase {
    const char* name;
    std::deque<int> form;
    std::map<std::string, int> answer;
    int exit_code;
    const char* calls;
    const char* error;
  };
  // A form code is the field the user left, 1 to 5. 0 is out of memory, -2 is Ctrl-Enter, -1 is
  // Esc, and anything else goes back to the form. Field 1 loads the source, field 2 compiles and
  // moves the cursor to field 3, field 3 checks the input, field 4 the output and the mapping, and
  // field 5 runs the mapping screen and the final stage. A failure sends the cursor to the field
  // to correct.
  const InteractiveCase cases[] = {
      {"Esc from field 1 ends with 0", {-1}, {}, 0, "form", ""},
      {"out of memory: cursor to field 1", {0}, {}, 0, "form form@1", "Insufficient memory"},
      {"an unknown code goes back to the form", {7}, {}, 0, "form form", ""},
      {"field by field to the conversion",
       {1, 2, 3, 4, 5},
       {},
       0,
       "form release source form compile form@3 input form output mapping form screen create "
       "convert keys rename cleanup form",
       ""},
      {"Ctrl-Enter in the input field runs steps 3 to 5 and the final stage",
       {1, 2, -2},
       {},
       0,
       "form release source form compile form@3 input output mapping screen create convert keys "
       "rename cleanup form",
       ""},
      {"source not found: cursor to field 1",
       {1},
       {{"source", 2}},
       0,
       "form release source form@1",
       "Input file not found"},
      {"source errors: cursor to field 1",
       {2},
       {{"compile", -2}},
       0,
       "form compile form@1",
       "Source errors"},
      {"compile out of memory: cursor to field 2",
       {2},
       {{"compile", -3}},
       0,
       "form compile form@2",
       "Insufficient memory"},
      {"input refused: cursor to field 3", {3}, {{"input", -1}}, 0, "form input form@3", ""},
      {"output refused: cursor to field 4", {4}, {{"output", 0}}, 0, "form output form@4", ""},
      {"mapping entries refused: cursor to field 4",
       {4},
       {{"mapping", MAPPING_REFUSED}},
       0,
       "form output mapping form@4",
       ""},
      {"mapping screen Esc: back to field 4", {5}, {{"screen", 2}}, 0, "form screen form@4", ""},
      {"mapping screen Ctrl-Esc ends the program", {5, 1}, {{"screen", 1}}, 0, "form screen", ""},
      {"failed final stage: the form is built again",
       {5},
       {{"convert", -1}},
       0,
       "form screen create convert cleanup build form",
       "Cannot write to data file"},
      {"label pick list: no labels",
       {2},
       {{"compile", -1}, {"pick", LABEL_PICK_EMPTY}},
       0,
       "form compile pick form@1",
       "No file label found"},
      {"label pick list: no memory",
       {2},
       {{"compile", -1}, {"pick", LABEL_PICK_NO_MEMORY}},
       0,
       "form compile pick form@1",
       "Insufficient memory"},
      {"label pick list left",
       {2},
       {{"compile", -1}, {"pick", LABEL_PICK_LEFT}},
       0,
       "form compile pick form@1",
       ""},
  };
  runtime_settings() = RuntimeSettings{};
  runtime_settings().sound_on = false;
  for (const InteractiveCase& c : cases) {
    reset_screen();
    SessionState state;
    // With a form available the driver runs the interactive loop instead of the automatic path.
    state.form_available = true;
    state.input_state = 1;  // as after step 3 in convert mode
    FakeSteps steps;
    steps.form_codes = c.form;
    steps.answer = c.answer;
    // Builds are logged only for the case whose name says "built again".
    steps.log_form_builds = std::string(c.name).find("built again") != std::string::npos;
    int code = run_session_driver(state, steps);
    EXPECT_EQ(code, c.exit_code) << c.name;
    std::string calls = joined(steps.calls);
    // That case's log begins with the build before the first form. Cutting up to the first blank
    // leaves the rebuild after the failed stage to compare.
    if (steps.log_form_builds) calls = calls.substr(calls.find(' ') + 1);  // the first pass's build
    EXPECT_EQ(calls, c.calls) << c.name;
    EXPECT_EQ(state.messages.last_error(), c.error) << c.name;
  }
  runtime_settings() = RuntimeSettings{};
}

// Field 2 compiles, no label is found, the pick list chooses one, and the compile runs again.
// Ctrl-Enter then runs the rest, and the form codes running out end the loop.
TEST(SessionDriver, LabelPickedThenCompiledAgainAndClearedAfterThePass) {
  runtime_settings() = RuntimeSettings{};
  runtime_settings().sound_on = false;
  reset_screen();
  SessionState state;
  state.form_available = true;
  state.source = "CUST";
  FakeSteps steps;
  steps.form_codes = {2, -2};
  // The first compile finds no label, and the second succeeds.
  steps.compile_codes = {-1, 0};
  // state.label starts empty, so the first compile logs "#0". "CUSTOMERS" then gets 7 blanks, up
  // to the 16 characters check_label pads to.
  EXPECT_EQ(run_session_driver(state, steps), 0);
  EXPECT_EQ(joined(steps.calls),
            "form compile pick compile form@3 input output mapping screen create convert keys "
            "rename cleanup form");
  // The first compile has no label; the second the chosen one, padded, with
  // its occurrence in the label list.
  EXPECT_EQ(steps.compiled_labels, (std::vector<std::string>{"#0", "CUSTOMERS       #2"}));
  EXPECT_EQ(state.label, "") << "cleared by the final stage";
  EXPECT_EQ(state.source, "CUST") << "kept for the next pass";
  EXPECT_FALSE(state.run_through) << "cleared after the pass";
  runtime_settings() = RuntimeSettings{};
}

// A failed automatic run on a terminal hands over to the form with the cursor
// on the field to correct; without a terminal it waits for a key and ends 4.
TEST(SessionDriver, FailedAutomaticRunHandsOverToTheForm) {
  // Each failure hands over to the form with exit 0. Source and compile failures put the cursor on
  // field 1, the input on field 3, and the output, mapping, prepare and a data file in use on
  // field 4. A failed conversion comes back to the form without a cursor.
  struct HandOverCase {
    std::map<std::string, int> answer;
    const char* calls;
  };
  const HandOverCase cases[] = {
      {{{"input", -1}}, "release source compile input form@3"},
      {{{"source", 2}}, "release source form@1"},
      {{{"compile", -2}}, "release source compile form@1"},
      {{{"output", 0}}, "release source compile input output form@4"},
      {{{"mapping", MAPPING_REFUSED}}, "release source compile input output mapping form@4"},
      {{{"prepare", MAPPING_REFUSED}}, "release source compile input output prepare form@4"},
      {{{"convert", -1}},
       "release source compile input output mapping screen create convert cleanup form"},
      {{{"create", CREATE_IN_USE}},
       "release source compile input output mapping screen create cleanup form@4"},
  };
  runtime_settings() = RuntimeSettings{};
  runtime_settings().sound_on = false;
  for (const HandOverCase& c : cases) {
    reset_screen();
    SessionState state;
    state.source = "CUST";
    state.label = "CUSTFILE";
    // form_available turns the failure into a hand-over rather than a wait for a key.
    state.automatic_run = state.started_automatic = state.form_available = true;
    FakeSteps steps;
    steps.answer = c.answer;
    // The run ends only when the form's codes run out with -1.
    EXPECT_EQ(run_session_driver(state, steps), 0) << c.calls;
    EXPECT_EQ(joined(steps.calls), c.calls);
  }
  runtime_settings() = RuntimeSettings{};
}

// "9LIVES" starts with a digit, which check_label refuses. The driver stops after the source step
// with exit 4 and "Invalid label" rather than going on with that label.
TEST(SessionDriver, InvalidLabelEndsTheAutomaticRunInsteadOfLooping) {
  runtime_settings() = RuntimeSettings{};
  runtime_settings().screen_off = true;
  SessionState state;
  state.label = "9LIVES";
  state.automatic_run = state.started_automatic = state.silent_batch = true;
  state.messages.set_silent_batch(true);
  FakeSteps steps;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run_session_driver(state, steps), 4);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "tvor: Invalid label\n");
  EXPECT_EQ(joined(steps.calls), "release source");
  runtime_settings() = RuntimeSettings{};
}

// check_label gives -1 for an empty or blank label. A valid one gives 0 and is trimmed and padded
// with blanks to 16 characters, so "  CUSTFILE  " gives 8 letters and 8 blanks. An invalid one
// gives -2 and is left as given. A name starts with a letter, then letters, digits or "_", up to
// 12 characters, with no blank, optionally after a prefix of 1 to 3 characters and one colon.
TEST(SessionDriver, LabelCheck) {
  struct LabelCase {
    const char* in;
    int result;
    const char* out;
  };
  const LabelCase cases[] = {
      {"", -1, ""},
      {"    ", -1, ""},
      {"  CUSTFILE  ", 0, "CUSTFILE        "},
      {"AB:CUSTOMERFILE", 0, "AB:CUSTOMERFILE "},  // 12 after the colon
      {"A:B", 0, "A:B             "},
      {"ABC:X_1", 0, "ABC:X_1         "},
      {"ABCD:NAME", -2, "ABCD:NAME"},  // colon at position 5
      {"1ABC", -2, "1ABC"},
      {"AB:1X", -2, "AB:1X"},  // digit after the colon
      {"AB:", -2, "AB:"},
      {"ABCDEFGHIJKLM", -2, "ABCDEFGHIJKLM"},  // 13 without a colon
      {"ABCDEFGHIJKL", 0, "ABCDEFGHIJKL    "},
      {"A:B:C", -2, "A:B:C"},
      {"CUST FILE", -2, "CUST FILE"},
      {"_X", -2, "_X"},
  };
  for (const LabelCase& c : cases) {
    std::string label = c.in;
    EXPECT_EQ(check_label(label), c.result) << '"' << c.in << '"';
    EXPECT_EQ(label, c.out) << '"' << c.in << '"';
  }
}

TEST(MessageLine, CentredErrorAndBlinkingStatus) {
  runtime_settings() = RuntimeSettings{};
  runtime_settings().sound_on = false;
  reset_screen();
  // Messages are centred in the 50 columns from 16 to 65, with an odd blank on the left. 19
  // characters leave 31 columns, 16 before and 15 after, so the message starts at 32.
  EXPECT_EQ(message_start_column(50), 16);
  EXPECT_EQ(message_start_column(20), 31);
  EXPECT_EQ(message_start_column(19), 32);
  MessageLine line;
  line.error("Source errors");
  // Columns count from 1, hence col - 1 in substr.
  int col = message_start_column(13);
  EXPECT_EQ(screen_row_text(4).substr(col - 1, 13), "Source errors");
  // Columns 16 up to the message stay blank.
  EXPECT_EQ(screen_row_text(4).substr(15, col - 16), std::string(col - 16, ' '));
  uint8_t error_attr = screen_attribute_at(4, col);
  line.status("Converting records");
  EXPECT_EQ(screen_row_text(4).substr(15, 50).find("Source"), std::string::npos)
      << "the status replaces the error";
  col = message_start_column(18);
  EXPECT_EQ(screen_row_text(4).substr(col - 1, 18), "Converting records");
  // 0x80 in the attribute is the blink bit, which the error does not have.
  EXPECT_NE(screen_attribute_at(4, col) & 0x80, 0) << "status blinks";
  EXPECT_EQ(error_attr & 0x80, 0);
  line.clear();
  // clear blanks all 50 message columns.
  EXPECT_EQ(screen_row_text(4).substr(15, 50), std::string(50, ' '));
}

// Before a prompt waits for the user a status stops blinking; an error,
// which says why the prompt is there, stays.
TEST(MessageLine, EndStatusClearsAStatusOnly) {
  runtime_settings() = RuntimeSettings{};
  runtime_settings().sound_on = false;
  reset_screen();
  MessageLine line;
  line.status("Reading source file");
  // end_status blanks a status.
  line.end_status();
  EXPECT_EQ(screen_row_text(4).substr(15, 50), std::string(50, ' '));
  line.error("Invalid owner ID");
  // An error survives end_status.
  line.end_status();
  EXPECT_NE(screen_row_text(4).find("Invalid owner ID"), std::string::npos);
  line.status("Converting records");
  line.error("Memo file not found");
  line.end_status();
  EXPECT_NE(screen_row_text(4).find("Memo file not found"), std::string::npos)
      << "the error replaced the status";
}

// Drawn in the main window: a message fills at most columns 16 to 65 and
// never touches the frame; each error replaces the last with its own tone.
TEST(MessageLine, LongAndShortErrorsInTheWindow) {
  runtime_settings() = RuntimeSettings{};
  runtime_settings().sound_on = false;
  reset_screen();
  draw_main_window();
  const std::string frame = screen_row_text(4);
  struct MessageCase {
    std::string text;
    int column;
  };
  // A 50-character error starts at 16, a 20-character one at 31, and 60 characters are cut to 50
  // from column 16.
  const MessageCase cases[] = {
      {std::string(49, 'L') + "!", 16},
      {"Twenty characters!!!", 31},
      {std::string(60, 'X'), 16},  // cut at 50
  };
  MessageLine line;
  for (const MessageCase& c : cases) {
    const uint32_t tones = tones_requested();
    line.error(c.text);
    // Each error asks for one tone, even with sound off.
    EXPECT_EQ(tones_requested(), tones + 1) << c.text;
    const std::string row = screen_row_text(4);
    const size_t shown = std::min<size_t>(c.text.size(), 50);
    EXPECT_EQ(row.substr(static_cast<size_t>(c.column - 1), shown), c.text.substr(0, shown));
    // The first non-blank sits at the new message's column, so nothing of the earlier one is left
    // in front.
    EXPECT_EQ(row.substr(15, 50).find_first_not_of(' '), static_cast<size_t>(c.column - 16))
        << "the earlier message is gone";
    // Columns 1 to 15 and 66 on keep the frame drawn by draw_main_window.
    EXPECT_EQ(row.substr(0, 15), frame.substr(0, 15)) << c.text;
    EXPECT_EQ(row.substr(65), frame.substr(65)) << c.text;
    // The error's attribute comes from the colour settings.
    EXPECT_EQ(screen_attribute_at(4, c.column), colour_settings()[COLOUR_ERROR_MESSAGE]);
  }
  runtime_settings() = RuntimeSettings{};
}

}  // namespace
}  // namespace tvor
