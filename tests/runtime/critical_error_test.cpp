// The critical-error dialog: texts, choices, answers, and the screen given back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/dos/critical_error.h"
#include "runtime/screen/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/startup/runtime_settings.h"

namespace tvor {
namespace {

// What the dialog showed, captured when the script runs dry.
std::string g_rows[26];
// The key the handler returns when the script runs dry; each test sets it before opening the
// dialog.
uint16_t g_answer_at_end = 0;

// Attribute of row 14, column 31: the letter inside the fourth choice line while the dialog is up.
uint8_t g_letter_attribute = 0;

// Installed as the end-of-input handler. When the scripted keys run out the dialog is still on
// screen, so rows 7 to 16 and one attribute are copied at that moment, before the returned key
// closes the dialog.
uint16_t capture_and_answer() {
  for (int r = 7; r <= 16; ++r) g_rows[r] = screen_row_text(r);
  g_letter_attribute = screen_attribute_at(14, 31);
  return g_answer_at_end;
}

// Columns are one-based, as on the screen: at(9, 14, 29) reads columns 14 to 42 of row 9.
std::string at(int row, int column, size_t n) { return g_rows[row].substr(static_cast<size_t>(column - 1), n); }

// Drive numbers count from A:, so drive 0 shows as A: and drive 2 as C: in the tests below.
CriticalError disk_error(int drive, bool writing, int code) {
  CriticalError e;
  e.disk = true;
  e.drive = drive;
  e.writing = writing;
  e.code = code;
  return e;
}

CriticalError device_error(const char* name, int code) {
  CriticalError e;
  e.disk = false;
  e.character_device = true;
  // The name is padded with blanks to eight characters.
  std::memset(e.device_name, ' ', 8);
  std::memcpy(e.device_name, name, std::strlen(name));
  e.code = code;
  return e;
}

class CriticalErrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_settings() = RuntimeSettings{};
    reset_screen();
    end_script();
    set_end_of_input_handler(capture_and_answer);
    // Rows start as 80 blanks, so at() on a row no capture reached compares blanks instead of
    // throwing.
    for (auto& row : g_rows) row.assign(80, ' ');
  }
  void TearDown() override {
    end_script();
    // The handler is cleared so it cannot answer keys in later tests.
    set_end_of_input_handler(nullptr);
    runtime_settings() = RuntimeSettings{};
  }
};

TEST_F(CriticalErrorTest, WriteProtectedDiskOffersRetryAndAbort) {
  put_text("under the dialog", 10, 20, 0, 0x1E, TF_ATTR);
  std::string before = screen_row_text(10);
  g_answer_at_end = 'r';
  script_keys({'i', 'f'});  // Ignore and Fail are refused for a disk
  // Once both refused keys are used up the script is dry, so the handler captures the dialog and
  // answers 'r'.
  EXPECT_EQ(critical_error_dialog(disk_error(0, true, CRITICAL_WRITE_PROTECTED)), ErrorAction::Retry);
  EXPECT_EQ(at(9, 14, 29), "Error on disk A: during write");
  EXPECT_EQ(at(10, 14, 29), "Write to write protected disk");
  EXPECT_EQ(at(11, 14, 7), "Action:");
  EXPECT_EQ(at(11, 30, 33), "(R)etry  - After correcting error");
  EXPECT_EQ(at(12, 30, 28), "(A)bort  - End this program!");
  // Row 13 stays blank because a disk gets only two choices; the printer below gets four.
  EXPECT_EQ(at(13, 30, 10), std::string(10, ' '));
  EXPECT_EQ(screen_row_text(10), before) << "the screen is given back";
  EXPECT_EQ(screen_attribute_at(10, 20), 0x1E);
}

TEST_F(CriticalErrorTest, PrinterShowsAllFourChoicesAndBlinkingLetters) {
  g_answer_at_end = 'I';
  // With an empty script the handler runs at the first key read, capturing the dialog before
  // answering 'I'.
  script_keys({});
  EXPECT_EQ(critical_error_dialog(device_error("PRN", CRITICAL_NOT_READY)), ErrorAction::Ignore);
  EXPECT_EQ(at(9, 14, 17), "Error on Printer ");
  EXPECT_EQ(at(10, 14, 16), "Printer off-line");
  EXPECT_EQ(at(13, 30, 34), "(F)ail   - Return error to program");
  EXPECT_EQ(at(14, 30, 33), "(I)gnore - Error is not important");
  EXPECT_EQ(g_letter_attribute, 0x4F | 0x80) << "the letter blinks";
}

TEST_F(CriticalErrorTest, AnswersAndTexts) {
  struct Case {
    const char* name;
    CriticalError error;
    uint16_t key;
    ErrorAction expect;
    const char* text;
  };
  const Case cases[] = {
      {"lower-case fail on a device", device_error("AUX", 9), 'f', ErrorAction::Fail, "Printer out of paper"},
      {"not ready disk, read", disk_error(2, false, CRITICAL_NOT_READY), 'R', ErrorAction::Retry, "Device not ready"},
      {"general failure", disk_error(3, false, 12), 'r', ErrorAction::Retry, "General failure"},
      {"sector not found", disk_error(3, false, 8), 'r', ErrorAction::Retry, "Sector not found"},
  };
  // Both lower-case and upper-case answers are accepted, and row 10 shows the message for each
  // error code.
  for (const Case& c : cases) {
    g_answer_at_end = c.key;
    script_keys({});
    EXPECT_EQ(critical_error_dialog(c.error), c.expect) << c.name;
    EXPECT_EQ(at(10, 14, std::strlen(c.text)), c.text) << c.name;
  }
}

TEST_F(CriticalErrorTest, SilentBatchShowsTheDialogAndTurnsTheScreenOffAgain) {
  runtime_settings().screen_off = true;
  g_answer_at_end = 'r';
  script_keys({});
  EXPECT_EQ(critical_error_dialog(disk_error(2, false, 12)), ErrorAction::Retry);
  EXPECT_EQ(at(9, 14, 28), "Error on disk C: during read");
  // The dialog is shown despite screen_off, and the setting is still on afterwards.
  EXPECT_TRUE(runtime_settings().screen_off);
}

TEST_F(CriticalErrorTest, EndOfInputAnswersFail) {
  // With no handler, the refused 'x' is followed by end of input, which the dialog answers with
  // Fail.
  set_end_of_input_handler(nullptr);
  script_keys({'x'});
  EXPECT_EQ(critical_error_dialog(disk_error(2, true, 0)), ErrorAction::Fail);
}

}  // namespace
}  // namespace tvor
