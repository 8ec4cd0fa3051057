// Replacing a data file family (data file, memo file, key files, duplicate
// report) must leave the whole old family or the whole new one: failing the
// nth write, fsync, rename or open anywhere in the final stage (the key
// build included), or killing the process at random moments, never mixes
// them, and a run that ended leaves no work file behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "data_file_fixture.h"
#include "datafile/family/family_replacement.h"
#include "datafile/file_steps.h"
#include "datafile/file_verify.h"
#include "datafile/keys/key_build.h"
#include "key_collect_support.h"
#include "platform/host_io.h"

namespace tvor {
namespace {

using testing::TempDrive;

// More records than the first key has values: both families report
// duplicates, each its own.
constexpr uint32_t OLD_COUNT = 150;
constexpr uint32_t NEW_COUNT = 120;
const char* const FAMILY[] = {"CUST.DAT", "CUST.MEM", "CUST.K01", "CUST.K02", "CUST.BLD"};
const char* const WORK_FILES[] = {"CUST.T00", "CUST.M00", "CUST.W01", "CUST.W02",
                                  "CUST.WBL", "CUST.WRJ", "CUST.KTP"};

std::string new_memo(uint32_t n) {
  return "new memo " + std::to_string(n) + std::string(n % 2 ? 260 : 3, '#');
}

// The final stage of converting CUST.DAT onto itself with `count` new
// records and memos: the files created under work names, the records and
// memos written, the key files built from the work data file (or, when
// `collected`, collected on the worker thread from the records in blocks,
// with a sort budget small enough for many runs), the family put in place.
// True when every step succeeded.
bool replace_family(uint32_t count, bool collected = false, bool* flush_failed = nullptr) {
  FileSteps steps;
  steps.input.name = "C:\\CUST.DAT";
  SilentBatchUi ui;
  if (check_input_file(steps, ui) != 1) return false;
  testing::sample_layout(steps.output, FILE_MEMO);
  steps.memo_needed = true;
  bool ok = accept_output_file(steps, ui) == 1 && create_output_files(steps, false) == 0 &&
            allocate_memo_buffer(steps.output) == 0;
  if (ok) {
    RecordWriter writer(steps.output, 8192);
    for (uint32_t n = 1; n <= count && ok; ++n) {
      std::vector<uint8_t> r = testing::sample_record(1000 + n);
      std::string text = new_memo(n);
      std::memset(memo_buffer(steps.output), ' ', steps.output.memo_buffer_size);
      std::memcpy(memo_buffer(steps.output), text.data(), text.size());
      ok = write_memo(steps.output_memo_handle.get(), steps.output, r.data()) == 0 &&
           writer.append(r.data()) != 0;
    }
    ok = writer.flush() == 0 && ok;
  }
  steps.output.header.first_live = 1;
  steps.output.header.last_live = count;
  ok = ok && rewrite_header(steps.output) == 0;
  if (ok) {
    KeyBuildSettings settings;
    settings.family_work_names = "C:\\CUST.DAT";
    DuplicateReport report;
    ok = collected ? keytest::collect_key_files(steps.output, settings, report, 2048) == 0
                   : build_key_files(steps.output, report, settings) == 0;
  }
  ok = ok && put_new_files_in_place(steps, ui) == 0;
  if (flush_failed != nullptr) *flush_failed = steps.last_flush_failed;
  clean_up_files(steps);
  return ok;
}

class CrashSafetyTest : public TempDrive {
 protected:
  void SetUp() override {
    TempDrive::SetUp();
    // The new family's report, from a run that nothing disturbs.
    write_old();
    ASSERT_TRUE(replace_family(NEW_COUNT));
    new_report = bytes_of("CUST.BLD");
    ASSERT_FALSE(new_report.empty());
    ASSERT_NE(new_report, old[4]);
  }

  // The old family: data and memo file, both key files and their report.
  void write_old() {
    for (const char* name : WORK_FILES) std::filesystem::remove(host(name));
    for (const char* name : FAMILY) std::filesystem::remove(host(name));
    testing::write_sample_file("CUST.DAT", FILE_MEMO, nullptr, OLD_COUNT);
    FileControl file;
    file.name = "C:\\CUST.DAT";
    ASSERT_EQ(open_data_file(file), STATUS_GOOD);
    DuplicateReport report;
    ASSERT_EQ(build_key_files(file, report), 0);
    close_data_file(file);
    for (size_t i = 0; i < std::size(FAMILY); ++i) old[i] = bytes_of(FAMILY[i]);
    ASSERT_FALSE(old[4].empty());
  }

  std::string work_files_left() const {
    std::string left;
    for (const char* name : WORK_FILES)
      if (exists(name)) left += std::string(" ") + name;
    return left;
  }

  // The family opens (which completes a replacement that stopped) as the
  // whole old family or the whole new one: data, memos, key files that
  // agree with the records, and the report.
  void expect_old_or_new(const std::string& when) {
    FileControl file;
    file.name = "CUST.DAT";
    ASSERT_EQ(open_data_file(file), STATUS_GOOD) << when;
    EXPECT_FALSE(family_replacement_pending("C:\\CUST.DAT")) << when;
    if (bytes_of("CUST.DAT") == old[0]) {
      for (size_t i = 1; i < std::size(FAMILY); ++i)
        EXPECT_EQ(bytes_of(FAMILY[i]), old[i])
            << when << ": old data file with a new " << FAMILY[i];
      close_data_file(file);
      return;
    }
    ASSERT_EQ(file.header.record_count, NEW_COUNT) << when;
    std::string problem;
    EXPECT_TRUE(verify_records(file, problem)) << when << ": " << problem;
    EXPECT_TRUE(verify_memos(file, problem)) << when << ": " << problem;
    EXPECT_TRUE(verify_key_files(file, problem)) << when << ": " << problem;
    EXPECT_EQ(bytes_of("CUST.BLD"), new_report) << when;
    RecordReader reader(file);
    while (const uint8_t* r = reader.next()) {
      ASSERT_EQ(0,
                std::memcmp(r + 5, testing::sample_record(1000 + reader.number()).data() + 5, 80))
          << when;
      ASSERT_EQ(read_memo(file.memo_handle.get(), file, r), 0) << when;
      std::string want = new_memo(reader.number());
      want.resize(300, ' ');
      ASSERT_EQ(std::string(reinterpret_cast<char*>(memo_buffer(file)), 300), want) << when;
    }
    EXPECT_FALSE(reader.failed()) << when;
    close_data_file(file);
  }

  std::vector<uint8_t> old[std::size(FAMILY)];
  std::vector<uint8_t> new_report;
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
  for (bool collected : {false, true})
    for (const Kind& kind : kinds) {
      for (uint64_t n = 1;; ++n) {
        write_old();
        FaultyHostIo faulty;
        faulty.*kind.fail_at = n;
        bool done;
        uint64_t seen;
        {
          ScopedHostIo scope(faulty);
          done = replace_family(NEW_COUNT, collected);
          seen = faulty.*kind.seen;
        }
        const std::string when =
            std::string(collected ? "collected, " : "") + kind.what + " " + std::to_string(n);
        // The run has ended: whatever became of it, no work file is left.
        EXPECT_EQ(work_files_left(), "") << when;
        if (!done) {
          EXPECT_FALSE(family_replacement_pending("C:\\CUST.DAT")) << when;
        }
        expect_old_or_new(when);
        if (seen < n) {  // the fault was never reached: the run must have succeeded
          EXPECT_TRUE(done) << when;
          EXPECT_NE(bytes_of("CUST.DAT"), old[0]) << when;
          // The last flush comes after every rename: failing it leaves the
          // new family in place, and the run says that, not a failure.
          if (kind.fail_at == &FaultyHostIo::fail_fsync_at) {
            write_old();
            FaultyHostIo last;
            last.fail_fsync_at = n - 1;
            bool flush_failed = false;
            {
              ScopedHostIo scope(last);
              EXPECT_TRUE(replace_family(NEW_COUNT, collected, &flush_failed))
                  << "failing the last flush";
            }
            EXPECT_TRUE(flush_failed) << "failing the last flush";
            EXPECT_NE(bytes_of("CUST.DAT"), old[0]) << "failing the last flush";
          }
          break;
        }
        ASSERT_LT(n, 5000u) << kind.what;
      }
    }
}

TEST_F(CrashSafetyTest, DiskFullDuringTheFinalStage) {
  for (bool collected : {false, true})
    for (int64_t space : {0, 100, 5000, 20000, 60000}) {
      write_old();
      FaultyHostIo faulty;
      faulty.space_left = space;
      {
        ScopedHostIo scope(faulty);
        EXPECT_FALSE(replace_family(NEW_COUNT, collected)) << space;
      }
      for (size_t i = 0; i < std::size(FAMILY); ++i)
        EXPECT_EQ(bytes_of(FAMILY[i]), old[i]) << space << FAMILY[i];
      EXPECT_EQ(work_files_left(), "")
          << space << ": the partial work files fill the disk no longer";
    }
}

TEST_F(CrashSafetyTest, KilledAtRandomMoments) {
  std::mt19937 random(12345);
  // How long a whole replacement takes here, to spread the kills over it.
  write_old();
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(replace_family(NEW_COUNT));
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  for (int round = 0; round < 40; ++round) {
    write_old();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(replace_family(NEW_COUNT, round % 2 == 1) ? 0 : 1);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % (span.count() + 1)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    expect_old_or_new("round " + std::to_string(round));
  }
}

// A stop between the renames: the next opening does the rest of the journal;
// a journal cut short (nothing renamed yet) is dropped and renames nothing.
TEST_F(CrashSafetyTest, TheNextOpeningCompletesTheJournal) {
  write_old();
  const std::vector<uint8_t> journal = encode_rename_journal(
      {{"CUST.T00", "CUST.DAT"}, {"CUST.M00", "CUST.MEM"}, {"CUST.W01", "CUST.K01"}});
  ASSERT_FALSE(journal.empty());
  for (bool whole : {true, false}) {
    write_old();
    // Whole: the data file went in before the stop; memo and key file did not.
    std::vector<uint8_t> new_memo_file = old[1];
    new_memo_file.back() ^= 1;
    put_bytes("CUST.M00", new_memo_file);
    put_bytes("CUST.W01", old[2]);
    // Cut short, the journal was being written: no rename had been done.
    if (!whole) put_bytes("CUST.T00", old[0]);
    put_bytes("CUST.WRJ",
              whole ? journal : std::vector<uint8_t>(journal.begin(), journal.begin() + 30));
    FileControl file;
    file.name = "CUST.DAT";
    if (whole) {
      EXPECT_EQ(open_data_file(file), STATUS_GOOD);
      EXPECT_EQ(bytes_of("CUST.MEM"), new_memo_file);
      EXPECT_EQ(bytes_of("CUST.K01"), old[2]);
      EXPECT_FALSE(exists("CUST.M00"));
      EXPECT_FALSE(exists("CUST.W01"));
    } else {
      EXPECT_EQ(open_data_file(file), STATUS_GOOD);
      EXPECT_EQ(bytes_of("CUST.MEM"), old[1]);
      EXPECT_TRUE(exists("CUST.T00"));
      EXPECT_TRUE(exists("CUST.W01"));
    }
    EXPECT_FALSE(exists("CUST.WRJ")) << whole;
    close_data_file(file);
  }
}

}  // namespace
}  // namespace tvor
