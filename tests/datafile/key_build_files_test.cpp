// Key building through the data file's FileControl: owner-scrambled records,
// deleted records, both keys of the sample layout, and the data file closed
// when a build fails.
#include <gtest/gtest.h>

#include "data_file_fixture.h"
#include "datafile/file_verify.h"
#include "datafile/key_build.h"
#include "key_test_support.h"
#include "platform/host_io.h"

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

}  // namespace
}  // namespace tvor
