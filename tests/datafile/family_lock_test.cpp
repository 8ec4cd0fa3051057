// The data file steps under host locks: a family another run or plan holds
// (a lock taken here on its own open file description conflicts as another
// process's does) is refused with nothing written, and a pass holds its
// families until its clean-up.
#include "datafile/family/family_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "data_file_fixture.h"
#include "datafile/family/family_replacement.h"
#include "datafile/file_steps.h"
#include "datafile/messages.h"
#include "platform/host_lock.h"

namespace tvor {
namespace {

using testing::TempDrive;

constexpr HostLockKind SH = HostLockKind::shared;
constexpr HostLockKind EX = HostLockKind::exclusive;
constexpr const char* IN_USE = "C:\\DATA\\CUST.DAT is in use by another tvor run";

class FamilyLockTest : public TempDrive {
 protected:
  void SetUp() override {
    TempDrive::SetUp();
    std::filesystem::create_directory(host("DATA"));
    testing::write_sample_file("DATA\\CUST.DAT", FILE_MEMO, nullptr, 3);
  }
  // Every file of the folder with its bytes.
  std::map<std::string, std::vector<uint8_t>> folder_bytes() const {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& entry : std::filesystem::directory_iterator(host("DATA")))
      files[entry.path().filename().string()] =
          bytes_of("DATA/" + entry.path().filename().string());
    return files;
  }
  // Another process's lock on a file of DATA: 0 or -errno.
  int hold(const std::string& name, HostLockKind kind, HostLock& lock) const {
    return take_host_lock(host("DATA/" + name), kind, false, lock);
  }
  bool outsider_can_lock(const std::string& name) const {
    HostLock lock;
    return hold(name, SH, lock) == 0;
  }
  static std::string last(const SilentBatchUi& ui) {
    return ui.messages.empty() ? "" : ui.messages.back();
  }
};

TEST_F(FamilyLockTest, StepsRefuseAFamilyHeldElsewhereAndWriteNothing) {
  struct Case {
    const char* held;  // the file held elsewhere
    HostLockKind kind;
    bool plan;
    bool refused;
  } cases[] = {
      {"CUST.DAT", EX, false, true},
      {"CUST.DAT", EX, true, true},   // a plan never reads beside a run
      {"CUST.DAT", SH, false, true},  // nor a run beside a plan
      {"CUST.DAT", SH, true, false},  // plans side by side
      // A run writing its new data file, or one that has just put it in place.
      {"CUST.T00", EX, false, true},
      {"CUST.T00", EX, true, true},
      {"CUST.T00", SH, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.held) + (c.kind == EX ? " exclusive" : " shared") +
                 (c.plan ? ", plan" : ", run"));
    std::filesystem::remove(host("DATA/CUST.T00"));
    if (std::string(c.held) == "CUST.T00") put_bytes("DATA/CUST.T00", {1, 2, 3});
    HostLock holder;
    ASSERT_EQ(hold(c.held, c.kind, holder), 0);
    const auto before = folder_bytes();

    FileSteps input;
    input.look_only = c.plan;
    input.input.name = "C:\\DATA\\CUST.DAT";
    SilentBatchUi ui;
    EXPECT_EQ(check_input_file(input, ui), c.refused ? -1 : 1);
    EXPECT_EQ(last(ui), c.refused ? IN_USE : "");
    EXPECT_EQ(input.input.handle.is_open(), !c.refused);
    EXPECT_EQ(input.input_lock.held(), !c.refused);

    FileSteps output;
    output.look_only = c.plan;
    output.output_name = "C:\\DATA\\CUST.DAT";
    output.output.header.file_flags = FILE_MEMO;
    SilentBatchUi out_ui;
    EXPECT_EQ(accept_output_file(output, out_ui), c.refused ? 0 : 1);
    EXPECT_EQ(last(out_ui), c.refused ? IN_USE : std::string(MSG_WILL_REPLACE));
    EXPECT_EQ(output.output_lock.held(), !c.refused);

    clean_up_files(input);
    clean_up_files(output);
    EXPECT_EQ(folder_bytes(), before);
  }
}

// A replacement that stopped halfway is completed only by a run that holds
// the family: while the work data file is held (its run is still renaming),
// the journal and the work files stay as they are; a plan never completes it
// (it refuses and says why).
TEST_F(FamilyLockTest, AStoppedReplacementIsCompletedOnlyUnderTheLock) {
  testing::write_sample_file("DATA\\NEW.DAT", FILE_MEMO, nullptr, 7);
  const std::vector<uint8_t> new_data = bytes_of("DATA/NEW.DAT");
  std::filesystem::remove(host("DATA/NEW.DAT"));
  std::filesystem::remove(host("DATA/NEW.MEM"));
  const std::vector<uint8_t> journal = encode_rename_journal({{"CUST.T00", "CUST.DAT"}});
  ASSERT_FALSE(journal.empty());
  struct Case {
    const char* name;
    bool step3;
    bool held;
    bool plan;
    bool completed;
    int result;
  } cases[] = {
      {"step 3, work file held", true, true, false, false, 0},
      {"step 4, work file held", false, true, false, false, 0},
      {"step 4, plan", false, false, true, false, 0},
      {"step 3, run", true, false, false, true, 1},
      {"step 4, run", false, false, false, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::write_sample_file("DATA\\CUST.DAT", FILE_MEMO, nullptr, 3);
    put_bytes("DATA/CUST.T00", new_data);
    put_bytes("DATA/CUST.WRJ", journal);
    HostLock holder;
    if (c.held) {
      ASSERT_EQ(hold("CUST.T00", EX, holder), 0);
    }
    FileSteps steps;
    steps.look_only = c.plan;
    SilentBatchUi ui;
    int result;
    if (c.step3) {
      steps.input.name = "C:\\DATA\\CUST.DAT";
      result = check_input_file(steps, ui) == 1;
    } else {
      steps.output_name = "C:\\DATA\\CUST.DAT";
      steps.output.header.file_flags = FILE_MEMO;
      result = accept_output_file(steps, ui);
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(exists("DATA/CUST.WRJ"), !c.completed);
    EXPECT_EQ(exists("DATA/CUST.T00"), !c.completed);
    EXPECT_EQ(bytes_of("DATA/CUST.DAT") == new_data, c.completed);
    // The data file that was put in place is this pass's too.
    if (result == 1) {
      EXPECT_EQ(outsider_can_lock("CUST.DAT"), c.plan);
    }
    clean_up_files(steps);
    std::filesystem::remove(host("DATA/CUST.WRJ"));
    std::filesystem::remove(host("DATA/CUST.T00"));
  }
}

// Two runs making the same new file: both found no file in step 4; the first
// to create it holds it, and the second refuses without deleting anything of
// the first's.
TEST_F(FamilyLockTest, SecondRunMakingTheSameNewFileRefuses) {
  FileSteps first, second;
  for (FileSteps* steps : {&first, &second}) {
    testing::sample_layout(steps->output, 0);
    steps->output_name = "C:\\DATA\\FRESH.DAT";
    SilentBatchUi ui;
    ASSERT_EQ(accept_output_file(*steps, ui), 1);
    ASSERT_FALSE(steps->replace);
  }
  ASSERT_EQ(create_output_files(first, true), 0);
  const std::vector<uint8_t> written = bytes_of("DATA/FRESH.T00");
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(create_output_files(second, true), CREATE_IN_USE);
  EXPECT_FALSE(second.new_files_written);
  clean_up_files(second);
  EXPECT_EQ(bytes_of("DATA/FRESH.T00"), written) << "the first run's file, untouched";

  SilentBatchUi ui;
  EXPECT_EQ(put_new_files_in_place(first, ui), 0);
  EXPECT_FALSE(outsider_can_lock("FRESH.DAT")) << "held until the clean-up";
  clean_up_files(first);
  EXPECT_TRUE(outsider_can_lock("FRESH.DAT"));
  FileControl made;
  made.name = "C:\\DATA\\FRESH.DAT";
  EXPECT_EQ(open_data_file(made), STATUS_GOOD);
  close_data_file(made);
}

// A run converting a file onto itself holds the old data file and then the
// new one that took its name, from step 3 to the clean-up; a failed step 3
// lets go at once.
TEST_F(FamilyLockTest, ARunHoldsItsFamilyFromStep3ToTheCleanUp) {
  FileSteps steps;
  steps.input.name = "C:\\DATA\\CUST.DAT";
  SilentBatchUi ui;
  ASSERT_EQ(check_input_file(steps, ui), 1);
  EXPECT_FALSE(outsider_can_lock("CUST.DAT"));
  testing::sample_layout(steps.output, FILE_MEMO);
  steps.memo_needed = true;
  ASSERT_EQ(accept_output_file(steps, ui), 1) << "its own input is no other run's";
  ASSERT_EQ(create_output_files(steps, false), 0);
  EXPECT_FALSE(outsider_can_lock("CUST.T00"));
  ASSERT_EQ(rewrite_header(steps.output), 0);
  ASSERT_EQ(put_new_files_in_place(steps, ui), 0);
  EXPECT_FALSE(exists("DATA/CUST.T00"));
  EXPECT_FALSE(outsider_can_lock("CUST.DAT")) << "the new data file, after the rename";
  clean_up_files(steps);
  EXPECT_TRUE(outsider_can_lock("CUST.DAT"));

  put_bytes("DATA/CUST.LOG", {});
  FileSteps refused;
  refused.input.name = "C:\\DATA\\CUST.DAT";
  EXPECT_EQ(check_input_file(refused, ui), -1);
  EXPECT_EQ(last(ui), MSG_LOG_FOUND);
  EXPECT_FALSE(refused.input_lock.held());
}

// A data file that bears the work data file's extension is refused before
// anything of it is locked or opened: its own run would write over it.
TEST_F(FamilyLockTest, DataFileNamedLikeItsWorkFileIsRefusedUnlocked) {
  testing::write_sample_file("DATA\\ODD.T00", 0, nullptr, 2);
  FileSteps steps;
  steps.input.name = "C:\\DATA\\ODD.T00";
  SilentBatchUi ui;
  EXPECT_EQ(check_input_file(steps, ui), -1);
  EXPECT_FALSE(steps.input_lock.held());
  EXPECT_TRUE(outsider_can_lock("ODD.T00"));
}

TEST(FamilyLockMessage, NamesTheDataFile) {
  EXPECT_EQ(family_in_use_message("C:\\CUST.DAT   "), "C:\\CUST.DAT is in use by another tvor run");
}

}  // namespace
}  // namespace tvor
