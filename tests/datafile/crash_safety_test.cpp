// Replacing a data file and its memo file must never leave the name without a
// complete file: failing the nth write, fsync or rename, or killing the
// process at random moments, leaves either the old or the new file, whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "data_file_fixture.h"
#include "datafile/file_steps.h"
#include "platform/host_io.h"

namespace tvor {
namespace {

using testing::TempDrive;

constexpr uint32_t OLD_COUNT = 30;

std::string new_memo(uint32_t n) { return "new memo " + std::to_string(n) + std::string(n % 2 ? 260 : 3, '#'); }

// Converts CUST.DAT onto itself with `count` new records and memos. True when
// every step succeeded.
bool replace_file(uint32_t count) {
  FileSteps steps;
  steps.input.name = "C:\\CUST.DAT";
  SilentBatchUi ui;
  if (check_input_file(steps, ui) != 1) return false;
  testing::sample_layout(steps.output, FILE_MEMO);
  steps.memo_needed = true;
  if (accept_output_file(steps, ui) != 1) return false;
  if (create_output_files(steps, false) != 0) return clean_up_files(steps), false;
  if (allocate_memo_buffer(steps.output) != 0) return false;
  bool ok = true;
  {
    RecordWriter writer(steps.output, 8192);
    for (uint32_t n = 1; n <= count && ok; ++n) {
      std::vector<uint8_t> r = testing::sample_record(1000 + n);
      std::string text = new_memo(n);
      std::memset(memo_buffer(steps.output), ' ', steps.output.memo_buffer_size);
      std::memcpy(memo_buffer(steps.output), text.data(), text.size());
      ok = write_memo(steps.output_memo_handle, steps.output, r.data()) == 0 && writer.append(r.data()) != 0;
    }
    ok = writer.flush() == 0 && ok;
  }
  steps.output.header.first_live = 1;
  steps.output.header.last_live = count;
  ok = ok && rewrite_header(steps.output) == 0 && put_new_files_in_place(steps, ui) == 0;
  clean_up_files(steps);
  return ok;
}

class CrashSafetyTest : public TempDrive {
 protected:
  void write_old() {
    std::filesystem::remove(host("CUST.T00"));
    std::filesystem::remove(host("CUST.M00"));
    testing::write_sample_file("CUST.DAT", FILE_MEMO, nullptr, OLD_COUNT);
    old_data = bytes_of("CUST.DAT");
    old_memo = bytes_of("CUST.MEM");
  }
  // The name opens as the complete old file or the complete new one.
  void expect_old_or_new(uint32_t new_count, const std::string& when) {
    FileControl file;
    file.name = "CUST.DAT";
    ASSERT_EQ(open_data_file(file), STATUS_GOOD) << when;
    if (bytes_of("CUST.DAT") == old_data) {
      EXPECT_EQ(file.header.record_count, OLD_COUNT) << when;
    } else {
      ASSERT_EQ(file.header.record_count, new_count) << when;
      RecordReader reader(file);
      while (const uint8_t* r = reader.next())
        ASSERT_EQ(0, std::memcmp(r + 5, testing::sample_record(1000 + reader.number()).data() + 5, 80)) << when;
      EXPECT_FALSE(reader.failed()) << when;
    }
    if (bytes_of("CUST.DAT") == old_data) {
      EXPECT_EQ(bytes_of("CUST.MEM"), old_memo) << when;
      return;
    }
    // The new data file comes with its own memos, the replacement of the memo
    // file finished by the open if it had stopped halfway.
    RecordReader reader(file);
    while (const uint8_t* r = reader.next()) {
      ASSERT_EQ(read_memo(file.memo_handle, file, r), 0) << when;
      std::string want = new_memo(reader.number());
      want.resize(300, ' ');
      ASSERT_EQ(std::string(reinterpret_cast<char*>(memo_buffer(file)), 300), want) << when;
    }
    EXPECT_FALSE(exists("CUST.M00")) << when;
  }
  std::vector<uint8_t> old_data, old_memo;
};

TEST_F(CrashSafetyTest, FailingTheNthOperation) {
  struct Kind {
    const char* what;
    uint64_t FaultyHostIo::*fail_at;
    uint64_t FaultyHostIo::*seen;
  } kinds[] = {
      {"write", &FaultyHostIo::fail_write_at, &FaultyHostIo::writes},
      {"fsync", &FaultyHostIo::fail_fsync_at, &FaultyHostIo::fsyncs},
      {"rename", &FaultyHostIo::fail_rename_at, &FaultyHostIo::renames},
      {"open", &FaultyHostIo::fail_open_at, &FaultyHostIo::opens},
  };
  for (const Kind& kind : kinds) {
    for (uint64_t n = 1;; ++n) {
      write_old();
      FaultyHostIo faulty;
      faulty.*kind.fail_at = n;
      bool done;
      uint64_t seen;
      {
        ScopedHostIo scope(faulty);
        done = replace_file(50);
        seen = faulty.*kind.seen;
      }
      const std::string when = std::string(kind.what) + " " + std::to_string(n);
      expect_old_or_new(50, when);
      if (seen < n) {  // the fault was never reached: the run must have succeeded
        EXPECT_TRUE(done) << when;
        EXPECT_NE(bytes_of("CUST.DAT"), old_data) << when;
        break;
      }
      ASSERT_LT(n, 5000u) << kind.what;
    }
  }
}

TEST_F(CrashSafetyTest, DiskFullDuringTheConversion) {
  for (int64_t space : {0, 100, 5000, 20000}) {
    write_old();
    FaultyHostIo faulty;
    faulty.space_left = space;
    {
      ScopedHostIo scope(faulty);
      EXPECT_FALSE(replace_file(200)) << space;
    }
    EXPECT_EQ(bytes_of("CUST.DAT"), old_data) << space;
    EXPECT_EQ(bytes_of("CUST.MEM"), old_memo) << space;
  }
}

TEST_F(CrashSafetyTest, KilledAtRandomMoments) {
  std::mt19937 random(12345);
  // How long a whole replacement takes here, to spread the kills over it.
  write_old();
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(replace_file(3000));
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  for (int round = 0; round < 25; ++round) {
    write_old();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(replace_file(3000) ? 0 : 1);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % (span.count() + 1)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    expect_old_or_new(3000, "round " + std::to_string(round));
  }
}

}  // namespace
}  // namespace tvor
