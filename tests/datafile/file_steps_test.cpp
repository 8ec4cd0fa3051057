// The input check, output acceptance, creation and putting in place, run on
// real files in a temporary drive with the batch (and a scripted) prompt set.
#include "datafile/file_steps.h"

#include <gtest/gtest.h>

#include "data_file_fixture.h"
#include "datafile/messages.h"
#include "runtime/text/text_ops.h"

namespace tvor {
namespace {

using testing::TempDrive;

// An interactive screen that answers the prompts from a script.
class ScriptedUi : public SilentBatchUi {
 public:
  // Returning the field lets one test run both ways: false by default, so ScriptedUi asks its
  // prompts, while true makes it a silent batch that, as MemoLossAbortOnlyWithReplace shows, is
  // never asked.
  bool silent_batch() const override { return silent; }
  // Counts every call. An empty scripted answer is returned as -1, a refusal; otherwise the answer
  // is written into the file's owner_id and 0 is returned, so check_input_file can try the file
  // again with it.
  int owner_id_prompt(FileControl& file) override {
    ++owner_prompts;
    if (owner_answer.empty()) return -1;
    file.owner_id = owner_answer;
    return 0;
  }
  bool memo_create_prompt() override { return create_memo; }
  // Records each call as text for later comparison, the cleared count plus " abort offered" when
  // the abort is offered; for example, 3 cleared with abort gives "3 abort offered". The return
  // value is whatever the test put in memo_answer.
  int memo_loss_prompt(uint32_t cleared, bool offer_abort) override {
    memo_prompts.push_back(std::to_string(cleared) + (offer_abort ? " abort offered" : ""));
    return memo_answer;
  }
  std::string owner_answer;
  bool create_memo = false;
  int owner_prompts = 0;
  bool silent = false;
  int memo_answer = 0;
  std::vector<std::string> memo_prompts;
};

// Each test gets a fresh temporary drive. Names given as C:\DATA\X are checked on the host as
// DATA/X, as the exists and bytes_of calls below do.
class FileStepsTest : public TempDrive {
 protected:
  void SetUp() override {
    TempDrive::SetUp();
    // Every sample file and most cases live in DATA, so it must exist before any test writes.
    // NODIR is left absent so that its cases reach the invalid-directory refusal.
    std::filesystem::create_directory(host("DATA"));
  }
  // Gives "" when nothing was shown, so cases that expect silence compare against an empty
  // message.
  static std::string last(const SilentBatchUi& ui) {
    return ui.messages.empty() ? "" : ui.messages.back();
  }
};

// Result 1 means the file was opened, 0 means nothing to open (a blank name or a new file to be
// created), and -1 means refused with a message. With no prompts in a silent batch, a missing
// owner id ends at the owner title.
TEST_F(FileStepsTest, InputCheckResultsInBatch) {
  testing::write_sample_file("DATA\\CUST.DAT", FILE_MEMO, nullptr, 5);
  testing::write_sample_file("DATA\\OWN.DAT", FILE_OWNER, "pw", 5);
  testing::write_sample_file("DATA\\LOGGED.DAT", 0, nullptr, 5);
  // An empty LOGGED.LOG beside LOGGED.DAT is all it takes for the log-found refusal.
  put_bytes("DATA/LOGGED.LOG", {});
  testing::write_sample_file("DATA\\ZIP.DAT", FILE_COMPRESSED, nullptr, 5);
  // NOMEMO.DAT keeps its memo flag but loses its .MEM file, so the memo-not-found path is reached.
  testing::write_sample_file("DATA\\NOMEMO.DAT", FILE_MEMO, nullptr, 5);
  std::filesystem::remove(host("DATA/NOMEMO.MEM"));
  // Three bytes are too short to hold a header, which gives the invalid-file refusal.
  put_bytes("DATA/JUNK.DAT", {1, 2, 3});
  struct Case {
    const char* input;
    const char* owner;
    int result;
    std::string message;
  } cases[] = {
      {"", "", 0, ""},
      {"   ", "", 0, ""},
      {"C:\\DATA\\CUST.DAT", "", 1, ""},
      {"C:\\DATA\\CUST", "", 1, ""},      // default extension
      {"C:\\DATA\\NONE.DAT", "", 0, ""},  // create mode: nothing to say
      {"C:\\NODIR\\X.DAT", "", -1, std::string(MSG_INVALID_DIRECTORY)},
      {"C:\\DATA\\OWN.DAT", "pw", 1, ""},
      {"C:\\DATA\\OWN.DAT", "bad", -1, std::string(MSG_INVALID_OWNER)},
      {"C:\\DATA\\OWN.DAT", "", -1, std::string(MSG_OWNER_TITLE) + "OWN.DAT"},
      {"C:\\DATA\\LOGGED.DAT", "", -1, std::string(MSG_LOG_FOUND)},
      {"C:\\DATA\\ZIP.DAT", "", -1, std::string(MSG_COMPRESSED)},
      {"C:\\DATA\\NOMEMO.DAT", "", -1, std::string(MSG_MEMO_NOT_FOUND)},
      {"C:\\DATA\\JUNK.DAT", "", -1, std::string(MSG_INVALID_FILE)},
  };
  // A fresh FileSteps and UI per case keep open handles and messages from carrying over between
  // cases.
  for (const Case& c : cases) {
    FileSteps steps;
    steps.input.name = c.input;
    steps.owner_id = c.owner;
    SilentBatchUi ui;
    EXPECT_EQ(check_input_file(steps, ui), c.result) << c.input << " / " << c.owner;
    EXPECT_EQ(last(ui), c.message) << c.input;
    // The handle is open, and input_open is set, exactly when the result is 1; no refusal leaves a
    // file open.
    EXPECT_EQ(steps.input.handle.is_open(), c.result == 1) << c.input;
    EXPECT_EQ(steps.input_open, c.result == 1) << c.input;
  }
}

// A name the file selection refused stays in its field as the dialog
// rebuilt it: not found, the full path with the default extension; not a
// valid name, the full path as far as it goes. Other refusals keep the name
// as typed.
TEST_F(FileStepsTest, RefusedNamesStayCompleted) {
  struct Case {
    const char* typed;
    std::string message;
    const char* field;
  };
  const Case cases[] = {
      {"DATA\\NONE", std::string(MSG_INPUT_NOT_FOUND), "C:\\DATA\\NONE.DAT"},
      {"NONE.OLD", std::string(MSG_INPUT_NOT_FOUND), "C:\\NONE.OLD"},
      {"TOOLONGNAME", std::string(MSG_INVALID_FILENAME), "C:\\TOOLONGNAME"},
      {"DATA\\BAD NAME", std::string(MSG_INVALID_FILENAME), "C:\\DATA\\BAD NAME"},
      {"NODIR\\X", std::string(MSG_INVALID_DIRECTORY), "NODIR\\X"},
  };
  for (const Case& c : cases) {
    FileSteps steps;
    steps.input.name = c.typed;
    ScriptedUi ui;
    // The ScriptedUi has no owner answer or memo creation set, so each refusal comes from the name
    // alone.
    EXPECT_EQ(check_input_file(steps, ui), INPUT_FAILED) << c.typed;
    EXPECT_EQ(last(ui), c.message) << c.typed;
    // The rebuilt field is blank-padded to its full length, as OutputNameCompletion shows, so it
    // is trimmed before comparing.
    EXPECT_EQ(trimmed(steps.input.name), c.field) << c.typed;
  }
  // The output: a name not found is the new file's; an invalid one is refused.
  const Case outputs[] = {
      {"TOOLONGNAME", std::string(MSG_INVALID_FILENAME), "C:\\TOOLONGNAME"},
      {"NODIR\\X", std::string(MSG_INVALID_DIRECTORY), "NODIR\\X"},
  };
  for (const Case& c : outputs) {
    FileSteps steps;
    steps.output_name = c.typed;
    ScriptedUi ui;
    // The output cases use OUTPUT_REFUSED where the input cases use INPUT_FAILED.
    EXPECT_EQ(accept_output_file(steps, ui), OUTPUT_REFUSED) << c.typed;
    EXPECT_EQ(last(ui), c.message) << c.typed;
    EXPECT_EQ(trimmed(steps.output_name), c.field) << c.typed;
  }
}

// The first check unlocks the file, reports MSG_WAS_LOCKED and still returns -1. The second check,
// on the same FileSteps, finds the file unlocked and opens it.
TEST_F(FileStepsTest, LockedFileIsUnlockedOnTheFirstAttempt) {
  testing::write_sample_file("DATA\\LOCK.DAT", FILE_LOCKED, nullptr, 3);
  FileSteps steps;
  steps.input.name = "C:\\DATA\\LOCK.DAT";
  SilentBatchUi ui;
  EXPECT_EQ(check_input_file(steps, ui), -1);
  EXPECT_EQ(last(ui), MSG_WAS_LOCKED);
  EXPECT_EQ(check_input_file(steps, ui), 1);
}

// A plan only looks: a locked file stays locked however often it is tried,
// and a missing memo file is not offered for creation.
TEST_F(FileStepsTest, APlanUnlocksAndCreatesNothing) {
  testing::write_sample_file("DATA\\LOCK.DAT", FILE_LOCKED, nullptr, 3);
  // The bytes are snapshotted so the comparison below proves that look_only wrote nothing.
  const std::vector<uint8_t> locked = bytes_of("DATA/LOCK.DAT");
  FileSteps steps;
  steps.look_only = true;
  steps.input.name = "C:\\DATA\\LOCK.DAT";
  SilentBatchUi ui;
  // Two tries, because without look_only the second try would open the file, as the previous test
  // shows.
  for (int attempt = 1; attempt <= 2; ++attempt) {
    EXPECT_EQ(check_input_file(steps, ui), -1) << attempt;
    EXPECT_EQ(last(ui), MSG_IS_LOCKED) << attempt;
  }
  EXPECT_EQ(bytes_of("DATA/LOCK.DAT"), locked);

  testing::write_sample_file("DATA\\NOMEMO.DAT", FILE_MEMO, nullptr, 4);
  std::filesystem::remove(host("DATA/NOMEMO.MEM"));
  FileSteps memo_steps;
  memo_steps.look_only = true;
  memo_steps.input.name = "C:\\DATA\\NOMEMO.DAT";
  // This UI answers yes to memo creation, so the refusal and the still-missing .MEM come from
  // look_only alone.
  ScriptedUi yes;
  yes.create_memo = true;
  EXPECT_EQ(check_input_file(memo_steps, yes), -1);
  EXPECT_EQ(last(yes), MSG_MEMO_NOT_FOUND);
  EXPECT_FALSE(exists("DATA/NOMEMO.MEM"));
}

TEST_F(FileStepsTest, OwnerPromptAndMemoCreationInteractively) {
  testing::write_sample_file("DATA\\OWN.DAT", FILE_OWNER, "pw", 3);
  FileSteps steps;
  steps.input.name = "C:\\DATA\\OWN.DAT";
  steps.owner_id = "wrong";
  ScriptedUi ui;
  ui.owner_answer = "pw";
  // The wrong id fails once, the prompt is asked once, and its answer "pw" opens the file.
  EXPECT_EQ(check_input_file(steps, ui), 1);
  EXPECT_EQ(ui.owner_prompts, 1);
  // front, because the owner message is the first one; later messages may follow it.
  EXPECT_EQ(ui.messages.front(), MSG_INVALID_OWNER);

  testing::write_sample_file("DATA\\NOMEMO.DAT", FILE_MEMO, nullptr, 4);
  std::filesystem::remove(host("DATA/NOMEMO.MEM"));
  FileSteps memo_steps;
  memo_steps.input.name = "C:\\DATA\\NOMEMO.DAT";
  ScriptedUi yes;
  yes.create_memo = true;
  ASSERT_EQ(check_input_file(memo_steps, yes), 1);
  // Six bytes, just the memo header (see MemoFormat.HeaderAndBlockPlaces), so the new memo file
  // holds no blocks.
  EXPECT_EQ(bytes_of("DATA/NOMEMO.MEM").size(), 6u);
  // 85 bytes is the sample record length, as the verify tests' record offsets also assume.
  std::vector<uint8_t> record(85);
  ASSERT_EQ(read_record(memo_steps.input, 1, record.data()), 0);
  EXPECT_EQ(read_memo(memo_steps.input.memo_handle.get(), memo_steps.input, record.data()), -1)
      << "links of the old memo now point past the end of the empty memo file";
  // Zeroing the four bytes after the status byte clears the record's memo link. read_memo then
  // succeeds and fills the buffer with blanks, of which the first 300 are checked.
  record[1] = record[2] = record[3] = record[4] = 0;
  ASSERT_EQ(read_memo(memo_steps.input.memo_handle.get(), memo_steps.input, record.data()), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(memo_buffer(memo_steps.input)), 300),
            std::string(300, ' '));
}

TEST_F(FileStepsTest, MemoThatExistsButCannotBeOpenedIsNeverReplaced) {
  testing::write_sample_file("DATA\\ODD.DAT", FILE_MEMO, nullptr, 4);
  std::filesystem::remove(host("DATA/ODD.MEM"));
  // A directory under the memo's name exists but cannot be opened as a file. Even with yes to
  // creation, the check refuses rather than replacing it.
  std::filesystem::create_directory(host("DATA/ODD.MEM"));  // exists, cannot be opened as a file
  FileSteps steps;
  steps.input.name = "C:\\DATA\\ODD.DAT";
  ScriptedUi yes;
  yes.create_memo = true;
  EXPECT_EQ(check_input_file(steps, yes), -1);
  EXPECT_TRUE(std::filesystem::is_directory(host("DATA/ODD.MEM")));
}

TEST_F(FileStepsTest, OutputNameCompletion) {
  struct Case {
    const char* output;
    const char* expect;
  } cases[] = {
      {"", "C:\\DATA\\CUST.DAT"},
      {"NEW.DAT", "C:\\DATA\\NEW.DAT"},
      {"C:\\NEW.DAT", "C:\\NEW.DAT"},
      {"\\DATA\\..\\X.DAT", "C:\\X.DAT"},
  };
  for (const Case& c : cases) {
    // A blank output takes the input's name; a bare name takes the input's directory; a full path
    // stays; and "\DATA\..\X.DAT" resolves to C:\X.DAT.
    std::string got = complete_output_name("C:\\DATA\\CUST.DAT", c.output);
    // The result is always padded to MAX_NAME_LENGTH, so rtrim is needed before comparing.
    EXPECT_EQ(got.size(), MAX_NAME_LENGTH) << c.output;
    rtrim(got);
    EXPECT_EQ(got, c.expect) << c.output;
  }
}

TEST_F(FileStepsTest, AcceptOutputChoosesWorkNames) {
  testing::write_sample_file("DATA\\CUST.DAT", FILE_MEMO, nullptr, 3);
  struct Case {
    const char* output;
    bool input_open;
    int result;
    bool replace;
    const char* work;
    const char* work_memo;
    std::string message;
  } cases[] = {
      // A new file is written under work names too.
      {"C:\\DATA\\NEW.DAT", true, 1, false, "C:\\DATA\\NEW.T00", "C:\\DATA\\NEW.M00", ""},
      {"C:\\DATA\\CUST.DAT", true, 1, true, "C:\\DATA\\CUST.T00", "C:\\DATA\\CUST.M00",
       std::string(MSG_WILL_REPLACE)},
      // Would share CUST.MEM and CUST.K01 with its own input.
      {"C:\\DATA\\CUST.OLD", true, 0, false, "", "", std::string(MSG_INVALID_FILENAME)},
      {"C:\\DATA\\CUST.OLD", false, 1, false, "C:\\DATA\\CUST.T00", "C:\\DATA\\CUST.M00", ""},
  };
  for (const Case& c : cases) {
    FileSteps steps;
    steps.input.name = "C:\\DATA\\CUST.DAT";
    // The output carries the memo flag, and with it every accepted case below expects a memo work
    // name as well.
    steps.output.header.file_flags = FILE_MEMO;
    if (c.input_open) {
      SilentBatchUi first;
      // With the input open, a clash with its memo and key files is caught; the last case leaves
      // it closed and is accepted.
      ASSERT_EQ(check_input_file(steps, first), 1);
    }
    steps.output_name = c.output;
    SilentBatchUi ui;
    EXPECT_EQ(accept_output_file(steps, ui), c.result) << c.output;
    EXPECT_EQ(last(ui), c.message) << c.output;
    // Refused cases stop at their message; they get no work names to check.
    if (c.result != 1) continue;
    EXPECT_EQ(steps.replace, c.replace) << c.output;
    std::string work = steps.output.name;
    rtrim(work);
    EXPECT_EQ(work, c.work) << c.output;
    EXPECT_EQ(steps.work_memo_name, c.work_memo) << c.output;
  }
}

// Converting a file onto itself: written as .T00/.M00, put in place, nothing left behind.
TEST_F(FileStepsTest, ConvertOntoItselfLeavesNoWorkFiles) {
  testing::write_sample_file("DATA\\CUST.DAT", FILE_MEMO, nullptr, 6);
  FileSteps steps;
  steps.input.name = "C:\\DATA\\CUST.DAT";
  SilentBatchUi ui;
  ASSERT_EQ(check_input_file(steps, ui), 1);
  // sample_layout gives the output a record layout with the memo flag, and memo_needed makes
  // create_output_files write the .M00 work memo.
  testing::sample_layout(steps.output, FILE_MEMO);
  steps.memo_needed = true;
  ASSERT_EQ(accept_output_file(steps, ui), 1);
  ASSERT_TRUE(steps.replace);
  // The files are created under their work names, CUST.T00 and CUST.M00, beside the open input.
  ASSERT_EQ(create_output_files(steps, false), 0);
  EXPECT_TRUE(exists("DATA/CUST.T00"));
  EXPECT_TRUE(exists("DATA/CUST.M00"));
  {
    RecordWriter writer(steps.output);
    for (uint32_t n = 1; n <= 3; ++n)
      ASSERT_EQ(writer.append(testing::sample_record(100 + n).data()), n);
    ASSERT_EQ(writer.flush(), 0);
  }
  // The rewritten header carries the count of 3 that the reopened file reports below.
  ASSERT_EQ(rewrite_header(steps.output), 0);
  // The input stays readable while the new file is written beside it.
  std::vector<uint8_t> record(85);
  ASSERT_EQ(read_record(steps.input, 6, record.data()), 0);
  // This renames the work files over CUST.DAT and CUST.MEM. The 6-byte memo that follows holds
  // only its header, since none of the new records has a memo.
  EXPECT_EQ(put_new_files_in_place(steps, ui), 0);
  EXPECT_FALSE(exists("DATA/CUST.T00"));
  EXPECT_FALSE(exists("DATA/CUST.M00"));
  EXPECT_EQ(bytes_of("DATA/CUST.MEM").size(), 6u);
  EXPECT_FALSE(exists("DATA/CUST.WRJ")) << "the rename journal is gone";
  clean_up_files(steps);
  // A fresh FileControl reads the replaced family from disk, not from the state steps still holds.
  FileControl again;
  again.name = "C:\\DATA\\CUST.DAT";
  ASSERT_EQ(open_data_file(again), STATUS_GOOD);
  EXPECT_EQ(again.header.record_count, 3u);
  ASSERT_EQ(read_record(again, 2, record.data()), 0);
  // Record 2 is the second record appended, sample_record(102).
  EXPECT_EQ(record, testing::sample_record(102));
}

TEST_F(FileStepsTest, CreateModeWithoutMemoMakesNoMemoFiles) {
  FileSteps steps;
  // Layout flags 0 means no memo; with no input, the output name is only accepted, not replaced.
  testing::sample_layout(steps.output, 0);
  steps.output_name = "C:\\DATA\\FRESH.DAT";
  SilentBatchUi ui;
  ASSERT_EQ(accept_output_file(steps, ui), 1);
  EXPECT_FALSE(steps.replace);
  int built = 0;
  // The comma expression counts the call and then returns 0, which is success. The true argument
  // to create_output_files goes with exactly one call to it.
  steps.build_key_files = [&](FileControl&) { return ++built, 0; };
  ASSERT_EQ(create_output_files(steps, true), 0);
  EXPECT_EQ(built, 1);
  EXPECT_EQ(put_new_files_in_place(steps, ui), 0);
  clean_up_files(steps);
  EXPECT_TRUE(exists("DATA/FRESH.DAT"));
  EXPECT_FALSE(exists("DATA/FRESH.MEM"));
  EXPECT_FALSE(exists("DATA/FRESH.M00"));
  EXPECT_FALSE(exists("DATA/FRESH.T00"));
}

// Ctrl-Esc at the memo-loss prompt aborts only a replacement: the new files
// stay as CUST.T00 and CUST.M00 beside the untouched old family. A new file
// already bears its name, so there the prompt is a notice; the silent batch
// never asks.
TEST_F(FileStepsTest, MemoLossAbortOnlyWithReplace) {
  struct Case {
    const char* name;
    bool existing;
    bool silent;
    int result;
    const char* prompt;  // what the prompt was asked, "" for not at all
  };
  const Case cases[] = {
      {"replacing, Ctrl-Esc", true, false, 1, "3 abort offered"},
      {"new file, Ctrl-Esc", false, false, 0, "3"},
      {"silent batch replacing", true, true, 0, ""},
  };
  // DATA is rebuilt for each case so that the work files an aborted case keeps do not leak into
  // the next one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(host("DATA"));
    std::filesystem::create_directory(host("DATA"));
    if (c.existing) testing::write_sample_file("DATA\\CUST.DAT", FILE_MEMO, nullptr, 6);
    const std::vector<uint8_t> old_data = bytes_of("DATA/CUST.DAT");
    const std::vector<uint8_t> old_memo = bytes_of("DATA/CUST.MEM");
    FileSteps steps;
    testing::sample_layout(steps.output, FILE_MEMO);
    steps.memo_needed = true;
    // The same name each time: replace is set only when CUST.DAT already exists.
    steps.output_name = "C:\\DATA\\CUST.DAT";
    ScriptedUi ui;
    ui.silent = c.silent;
    // Every case answers -1, the answer the test comment above calls Ctrl-Esc. The silent case is
    // never asked, so for it the answer goes unused.
    ui.memo_answer = -1;
    ASSERT_EQ(accept_output_file(steps, ui), 1);
    ASSERT_EQ(steps.replace, c.existing);
    ASSERT_EQ(create_output_files(steps, false), 0);
    {
      RecordWriter writer(steps.output);
      for (uint32_t n = 1; n <= 2; ++n)
        ASSERT_EQ(writer.append(testing::sample_record(200 + n).data()), n);
      ASSERT_EQ(writer.flush(), 0);
    }
    ASSERT_EQ(rewrite_header(steps.output), 0);
    // The 3 cleared memos become the count the prompt shows, as "3" in the cases.
    steps.memos_cleared = 3;

    EXPECT_EQ(put_new_files_in_place(steps, ui), c.result);
    // The expected vector holds one copy of the case's prompt text, or is empty when that text is
    // "".
    EXPECT_EQ(ui.memo_prompts, std::vector<std::string>(*c.prompt ? 1 : 0, c.prompt));
    clean_up_files(steps);
    const bool aborted = c.result == 1;
    EXPECT_EQ(exists("DATA/CUST.T00"), aborted);
    EXPECT_EQ(exists("DATA/CUST.M00"), aborted);
    FileControl now;
    now.name = "C:\\DATA\\CUST.DAT";
    ASSERT_EQ(open_data_file(now), STATUS_GOOD);
    // An abort leaves the old 6 records in place; otherwise the new file with its 2 records has
    // taken the name.
    EXPECT_EQ(now.header.record_count, aborted ? 6u : 2u);
    // Closing the file before the next case removes DATA.
    close_data_file(now);
    if (aborted) {
      EXPECT_EQ(bytes_of("DATA/CUST.DAT"), old_data) << "the old data file is untouched";
      EXPECT_EQ(bytes_of("DATA/CUST.MEM"), old_memo) << "and its memo file";
    }
  }
}

}  // namespace
}  // namespace tvor
