// Key building through the data file's FileControl: owner-scrambled records,
// deleted records, both keys of the sample layout, the data file closed when
// a build fails, and a failed build (from the data file or collected) leaving
// none of the files it wrote.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "data_file_fixture.h"
#include "datafile/file_verify.h"
#include "datafile/keys/key_build.h"
#include "key_collect_support.h"
#include "key_test_support.h"
#include "platform/host_io.h"
#include "ruled_host_io.h"

namespace tvor {
namespace {

class KeyBuildFiles : public testing::TempDrive {};

TEST_F(KeyBuildFiles, BuildsEveryKeyOfAnOpenFile) {
  struct Case {
    uint16_t flags;
    const char* owner;
  } cases[] = {{0, nullptr}, {FILE_OWNER | FILE_ENCRYPT, "Owner 7"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    testing::write_sample_file("CUST.DAT", c.flags, c.owner, 40);
    FileControl file;
    file.name = "C:\\CUST.DAT";
    file.owner_id = c.owner ? c.owner : "";
    ASSERT_EQ(open_data_file(file), STATUS_GOOD);
    DuplicateReport report;
    std::vector<bool> only;
    KeyBuildSettings settings;
    settings.on_key_start = [&](unsigned, bool one) { only.push_back(one); };
    ASSERT_EQ(build_key_files(file, report, settings), 0);
    EXPECT_EQ(only, (std::vector<bool>{false, false}));
    std::string problem;
    EXPECT_TRUE(verify_key_files(file, problem)) << problem;
    // 30 live records of 40 (every fourth deleted), in both keys.
    const auto first = keytest::decode_key_file(host("CUST.K01"), 4);
    EXPECT_EQ(first.fault, "");
    EXPECT_EQ(first.entries, 30u);
    const auto second = keytest::decode_key_file(host("CUST.K02"), 28);
    EXPECT_EQ(second.fault, "");
    EXPECT_EQ(second.entries, 30u);
    EXPECT_FALSE(exists("CUST.KTP"));
    close_data_file(file);
  }
}

TEST_F(KeyBuildFiles, FailureClosesTheDataFile) {
  testing::write_sample_file("CUST.DAT", 0, nullptr, 40);
  FileControl file;
  file.name = "CUST.DAT";
  ASSERT_EQ(open_data_file(file), STATUS_GOOD);
  FaultyHostIo faulty;
  faulty.fail_write_at = 1;
  DuplicateReport report;
  {
    ScopedHostIo scope(faulty);
    EXPECT_EQ(build_key_files(file, report), -1);
  }
  EXPECT_FALSE(file.handle.is_open());
  EXPECT_FALSE(exists("CUST.K01"));
}

// The second key fails once the first key file is finished (its header page,
// written last, is out; collected, the helper writing the second key waits for
// that): the build fails, and the first key file and the report (the first
// key has duplicates) go with it, under the final names and the work names.
TEST_F(KeyBuildFiles, AFailedKeyLeavesNoFileOfTheBuild) {
  testing::write_sample_file("CUST.DAT", 0, nullptr, 150);
  struct Case {
    bool collected;
    const char* work_names;
    const char* files[3];  // first key file, second key file, report
  } cases[] = {
      {false, "", {"CUST.K01", "CUST.K02", "CUST.BLD"}},
      {false, "C:\\CUST.DAT", {"CUST.W01", "CUST.W02", "CUST.WBL"}},
      {true, "", {"CUST.K01", "CUST.K02", "CUST.BLD"}},
      {true, "C:\\CUST.DAT", {"CUST.W01", "CUST.W02", "CUST.WBL"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.collected ? "collected, " : "built, ") + c.files[0]);
    FileControl file;
    file.name = "C:\\CUST.DAT";
    ASSERT_EQ(open_data_file(file), STATUS_GOOD);
    KeyBuildSettings settings;
    settings.family_work_names = c.work_names;
    std::mutex mutex;
    std::condition_variable changed;
    bool first_finished = false, report_written = false;
    testing::RuledHostIo second_fails([&](const testing::RuledHostIo::Call& call) -> int64_t {
      if (!call.write) return static_cast<int64_t>(call.count);
      std::unique_lock<std::mutex> lock(mutex);
      if (testing::RuledHostIo::names(call.path, c.files[1])) {
        changed.wait(lock, [&] { return first_finished; });
        return -5;  // EIO
      }
      if (testing::RuledHostIo::names(call.path, c.files[0]) && call.offset == 0) {
        first_finished = true;
        changed.notify_all();
      }
      if (testing::RuledHostIo::names(call.path, c.files[2])) report_written = true;
      return static_cast<int64_t>(call.count);
    });
    DuplicateReport report;
    int result;
    {
      ScopedHostIo scope(second_fails);
      result = c.collected ? keytest::collect_key_files(file, settings, report, 16 * 1024)
                           : build_key_files(file, report, settings);
    }
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(first_finished);
    EXPECT_TRUE(report_written);
    for (const char* name : c.files) EXPECT_FALSE(exists(name)) << name;
    EXPECT_FALSE(exists("CUST.KTP"));
    close_data_file(file);
  }
}

}  // namespace
}  // namespace tvor
