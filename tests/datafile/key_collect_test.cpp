// Key files collected on the worker thread while records arrive in blocks
// must be the very bytes a build from the finished data file writes (key
// files and duplicate report), whatever the sort budget and the scrambling;
// a worker that fails stops the producer and leaves no temporary file; a key
// that fails stops the helper thread writing the others and leaves no key
// file.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>

#include "data_file_fixture.h"
#include "datafile/convert/record_convert.h"
#include "datafile/keys/key_build.h"
#include "key_collect_support.h"
#include "key_test_support.h"
#include "platform/host_io.h"
#include "ruled_host_io.h"

namespace tvor {
namespace {

class KeyCollect : public testing::TempDrive {};

TEST_F(KeyCollect, SameBytesAsABuildFromTheDataFile) {
  struct Case {
    uint16_t flags;
    const char* owner;
    uint32_t budget;
    uint32_t per_block;
    uint32_t run_memory;
  } cases[] = {
      {0, nullptr, COLLECTION_SORT_BUDGET, 64, COLLECTION_RUN_MEMORY},
      {0, nullptr, 16 * 1024, 7, 0},  // many runs in the shared .KTP file
      {0, nullptr, 16 * 1024, 7, COLLECTION_RUN_MEMORY},  // many runs, all in memory
      {0, nullptr, 16 * 1024, 5, 20000},  // some pieces in memory, the rest in the file
      {FILE_OWNER | FILE_ENCRYPT, "Owner 7", 16 * 1024, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.budget) + " " + std::to_string(c.run_memory));
    testing::write_sample_file("CUST.DAT", c.flags, c.owner, 3000);
    FileControl file;
    file.name = "C:\\CUST.DAT";
    file.owner_id = c.owner ? c.owner : "";
    ASSERT_EQ(open_data_file(file), STATUS_GOOD);
    {
      DuplicateReport report;
      ASSERT_EQ(build_key_files(file, report), 0);
    }
    const std::vector<uint8_t> k1 = bytes_of("CUST.K01"), k2 = bytes_of("CUST.K02"),
                               bld = bytes_of("CUST.BLD");
    ASSERT_FALSE(bld.empty());  // the first key has duplicates to report
    for (const char* name : {"CUST.K01", "CUST.K02", "CUST.BLD"})
      std::filesystem::remove(host(name));

    DuplicateReport report;
    uint32_t runs = 0;
    ASSERT_EQ(
        keytest::collect_key_files(file, {}, report, c.budget, c.per_block, &runs, c.run_memory),
        0);
    if (c.budget < COLLECTION_SORT_BUDGET) {
      EXPECT_GT(runs, 4u);
    }
    EXPECT_EQ(bytes_of("CUST.K01"), k1);
    EXPECT_EQ(bytes_of("CUST.K02"), k2);
    EXPECT_EQ(bytes_of("CUST.BLD"), bld);
    EXPECT_TRUE(report.duplicates_found);
    EXPECT_FALSE(exists("CUST.KTP"));
    close_data_file(file);
  }
}

TEST_F(KeyCollect, AFailingWorkerStopsTheConversion) {
  testing::write_sample_file("CUST.DAT", 0, nullptr, 3000);
  FileControl file;
  file.name = "C:\\CUST.DAT";
  ASSERT_EQ(open_data_file(file), STATUS_GOOD);
  // The worker's first write is its first sorted run.
  FaultyHostIo faulty;
  faulty.fail_write_at = 1;
  {
    ScopedHostIo scope(faulty);
    DuplicateReport report;
    EXPECT_EQ(keytest::collect_key_files(file, {}, report, 16 * 1024), -1);
  }
  EXPECT_GE(faulty.writes, 1u);
  for (const char* name : {"CUST.K01", "CUST.K02", "CUST.BLD", "CUST.KTP"})
    EXPECT_FALSE(exists(name)) << name;

  // A conversion whose consumer has failed stops at its next block.
  FileControl output;
  testing::sample_layout(output, 0);
  output.name = "C:\\NEW.DAT";
  output.handle.reset(create_file(output.name, 0));
  ASSERT_NE(output.handle.get(), NO_FILE);
  ASSERT_EQ(write_header_and_descriptors(output), 0);
  BlockPipe pipe;
  pipe.fail();
  RecordConversion run;
  run.blocks = &pipe;
  FixedList mapping{};
  EXPECT_EQ(convert_records(file, output, mapping, run), CONVERT_CONSUMER_FAILED);
  close_data_file(file);
}

// Key 1 (no DUP, this thread's) fails at its first page while the helper
// has begun the last key: the helper stops at its next key instead of
// writing every key left, and no key file of the build stays.
TEST_F(KeyCollect, AFailedKeyStopsTheHelper) {
  testing::write_sample_file("CUST.DAT", 0, nullptr, 3000);
  FileControl file;
  file.name = "C:\\CUST.DAT";
  ASSERT_EQ(open_data_file(file), STATUS_GOOD);
  // Keys 2 to 5 have DUP: the helper takes them from key 5 back.
  KeyDescriptor dup;
  dup.key_flags = KEY_DUP | KEY_NOT_OPT;
  dup.key_length = 4;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(add_key(file, dup, {{FT_LONG, 1, 0, 4}}), 0);
  std::mutex mutex;
  std::condition_variable changed;
  bool first_failed = false;
  std::set<std::string> written;
  testing::RuledHostIo rule([&](const testing::RuledHostIo::Call& call) -> int64_t {
    if (!call.write) return static_cast<int64_t>(call.count);
    std::unique_lock<std::mutex> lock(mutex);
    if (testing::RuledHostIo::names(call.path, "CUST.K01")) {
      first_failed = true;
      changed.notify_all();
      return -5;  // EIO
    }
    // The helper's first page waits for key 1 to fail.
    if (testing::RuledHostIo::names(call.path, "CUST.K05"))
      changed.wait(lock, [&] { return first_failed; });
    written.insert(call.path);
    return static_cast<int64_t>(call.count);
  });
  {
    ScopedHostIo scope(rule);
    DuplicateReport report;
    EXPECT_EQ(keytest::collect_key_files(file, {}, report, COLLECTION_SORT_BUDGET), -1);
  }
  for (const std::string& path : written)
    for (const char* name : {"CUST.K02", "CUST.K03", "CUST.K04"})
      EXPECT_FALSE(testing::RuledHostIo::names(path, name))
          << name << " written after key 1 failed";
  for (const char* name :
       {"CUST.K01", "CUST.K02", "CUST.K03", "CUST.K04", "CUST.K05", "CUST.BLD", "CUST.KTP"})
    EXPECT_FALSE(exists(name)) << name;
  close_data_file(file);
}

}  // namespace
}  // namespace tvor
