// tvdump --verify's checks: sound files pass; each kind of damage to the
// records, memo chains and key files is found and named.
#include "datafile/file_verify.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "data_file_fixture.h"
#include "datafile/family/family_replacement.h"
#include "datafile/format/key_file_format.h"
#include "datafile/keys/key_build.h"
#include "platform/coding.h"

namespace tvor {
namespace {

using testing::TempDrive;

class VerifyTest : public TempDrive {
 protected:
  // Opens CUST.DAT, runs every check; "" when all pass, else the problem.
  std::string verify(const char* owner = "") {
    FileControl file;
    file.name = "CUST.DAT";
    file.owner_id = owner;
    if (open_data_file(file, OPEN_READ) != STATUS_GOOD) return "does not open";  // as tvdump does
    std::string problem;
    if (verify_records(file, problem) && verify_memos(file, problem) &&
        verify_key_files(file, problem))
      return "";
    return problem;
  }
  void make_sound_file(uint32_t count, uint16_t flags = FILE_MEMO, const char* owner = nullptr) {
    testing::write_sample_file("CUST.DAT", flags, owner, count);
    FileControl file;
    file.name = "CUST.DAT";
    file.owner_id = owner ? owner : "";
    ASSERT_EQ(open_data_file(file), STATUS_GOOD);
    DuplicateReport report;
    ASSERT_EQ(build_key_files(file, report), 0);
  }
};

// The key builder's files and the verifier agree, for one, two and three levels.
TEST_F(VerifyTest, SoundFilesPass) {
  for (uint32_t count : {0u, 5u, 83u, 1000u}) {
    make_sound_file(count);
    EXPECT_EQ(verify(), "") << count;
    make_sound_file(count, FILE_MEMO | FILE_OWNER | FILE_ENCRYPT, "pw");
    EXPECT_EQ(verify("pw"), "") << count << " encrypted";
  }
}

TEST_F(VerifyTest, DamageIsFoundAndNamed) {
  make_sound_file(1000);
  const auto data = bytes_of("CUST.DAT");
  const auto memo = bytes_of("CUST.MEM");
  const auto k1 = bytes_of("CUST.K01");
  const auto k2 = bytes_of("CUST.K02");
  const uint32_t first_record = get_u32(data.data() + 21);  // data_offset
  auto record_at = [&](uint32_t n) { return first_record + (n - 1) * 85; };
  struct Case {
    const char* what;
    const char* file;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* problem;  // a part of the problem text
  } cases[] = {
      {"bytes after the last record", "CUST.DAT", [](auto& b) { b.push_back(0); }, "file size"},
      {"deleted count off", "CUST.DAT", [](auto& b) { put_u32(b.data() + 9, 249); },
       "deleted count"},
      {"deleted chain loops", "CUST.DAT", [&](auto& b) { put_u32(b.data() + record_at(4) + 1, 8); },
       "loops"},
      {"deleted chain through a live record", "CUST.DAT",
       [&](auto& b) { put_u32(b.data() + record_at(8) + 1, 5); }, "live record"},
      {"memo chain past the end", "CUST.DAT",
       [&](auto& b) { put_u32(b.data() + record_at(1) + 1, 99999); },
       "past the end of the memo file"},
      {"two memos share a block", "CUST.DAT",
       [&](auto& b) { put_u32(b.data() + record_at(2) + 1, 1); }, "shares block"},
      {"memo chain loops", "CUST.MEM", [](auto& b) { put_u32(b.data() + 6, 1); }, "loops"},
      {"leaf entries out of order", "CUST.K01",
       [](auto& b) {
         uint8_t* page = b.data() + (b.size() / 512 - 1) * 512;  // last leaf
         std::swap_ranges(page + 13, page + 21, page + 21);
       },
       "key order"},
      {"wrong next link", "CUST.K01", [](auto& b) { put_u32(b.data() + 2 * 512 + 1, 7); },
       "level links"},
      {"wrong parent", "CUST.K02",
       [](auto& b) { put_u32(b.data() + (b.size() / 512 - 1) * 512 + 9, 1); }, "parent"},
      {"entry count off", "CUST.K01", [](auto& b) { put_u32(b.data() + 4, 751); }, "entries"},
      {"first record in header", "CUST.K02", [](auto& b) { put_u32(b.data() + 20, 2); },
       "first or last record"},
      {"upper key differs", "CUST.K02", [](auto& b) { b[512 + 13 + 4] ^= 1; }, "last key"},
      {"key file missing", "CUST.K02", [](auto& b) { b.clear(); }, "K02"},
      {"memo file left as .M00", "CUST.M00", [&](auto& b) { b = memo; }, "unfinished replacement"},
      {"rename journal left", "CUST.WRJ",
       [](auto& b) {
         b = {'T', 'V', 'R', 'J'};
       },
       "rename journal CUST.WRJ"},
      {"rename journal of another family", "CUST.WRJ",
       [](auto& b) { b = encode_rename_journal({{"OTHER.DAT", "CUST.DAT"}}); },
       "damaged rename journal CUST.WRJ: left as it is; move it away to open CUST.DAT"},
      {"key length 0", "CUST.DAT",
       [](auto& b) {
         const std::string label = "CUS:BYID        ";
         auto at = std::search(b.begin(), b.end(), label.begin(), label.end());
         ASSERT_NE(at, b.end());
         at[17] = 0;  // key_length, the descriptor's last byte
       },
       "damaged key descriptor: key length 0"},
  };
  for (const Case& c : cases) {
    put_bytes("CUST.DAT", data);
    put_bytes("CUST.MEM", memo);
    put_bytes("CUST.K01", k1);
    put_bytes("CUST.K02", k2);
    std::filesystem::remove(host("CUST.M00"));
    std::filesystem::remove(host("CUST.WRJ"));
    std::vector<uint8_t> b = bytes_of(c.file);
    c.damage(b);
    if (b.empty())
      std::filesystem::remove(host(c.file));
    else
      put_bytes(c.file, b);
    std::string problem = verify();
    EXPECT_NE(problem.find(c.problem), std::string::npos) << c.what << ": " << problem;
  }
}

// The checks go on past a problem: damage in several records and in a key
// file is all found, each problem naming its file and record; past the
// report's limit the problems are only counted.
TEST_F(VerifyTest, EveryProblemIsListed) {
  make_sound_file(1000);
  auto data = bytes_of("CUST.DAT");
  auto k1 = bytes_of("CUST.K01");
  const uint32_t first_record = get_u32(data.data() + 21);
  // Five live records get a status byte with the deleted bit still clear:
  // the deleted chain and the key files still hold for the rest.
  std::vector<uint32_t> chosen;
  for (uint32_t n = 10; chosen.size() < 5; n += 10)
    if (data[first_record + (n - 1) * 85] == RECORD_LIVE) chosen.push_back(n);
  for (uint32_t n : chosen) data[first_record + (n - 1) * 85] = 0x07;
  put_bytes("CUST.DAT", data);
  k1[k1.size() - 512 + 13] ^= 0x40;  // the last leaf's first record number
  put_bytes("CUST.K01", k1);
  FileControl file;
  file.name = "CUST.DAT";
  ASSERT_EQ(open_data_file(file, OPEN_READ), STATUS_GOOD);

  VerifyReport all;
  verify_family(file, all);
  std::vector<uint32_t> damaged;
  bool key_named = false;
  for (const VerifyProblem& p : all.problems()) {
    if (p.file == "CUST.DAT" && p.what.find("status byte 0x07") != std::string::npos)
      damaged.push_back(p.record);
    if (p.file == "CUST.K01" && p.what.find("leaf page") != std::string::npos) key_named = true;
  }
  EXPECT_EQ(damaged, chosen);
  std::string listed;
  for (const VerifyProblem& p : all.problems()) listed += p.file + " " + std::to_string(p.record) + " " + p.what + "\n";
  EXPECT_TRUE(key_named) << listed;
  EXPECT_FALSE(all.ok());
  EXPECT_EQ(all.left_out(), 0u);

  VerifyReport two(2);
  verify_family(file, two);
  EXPECT_EQ(two.problems().size(), 2u);
  EXPECT_EQ(two.found(), all.found());
  EXPECT_EQ(two.left_out(), all.found() - 2);
  EXPECT_EQ(two.problems()[0].record, chosen[0]);
}

}  // namespace
}  // namespace tvor
