// tvdump --verify's checks: sound files pass; each kind of damage to the
// records, memo chains and key files is found and named.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "data_file_fixture.h"
#include "datafile/byte_order.h"
#include "datafile/file_verify.h"
#include "datafile/key_file_format.h"
#include "datafile/key_value.h"
#include "values/text_utils.h"

namespace tvor {
namespace {

using testing::TempDrive;

uint8_t upper_byte(uint8_t c) { return static_cast<uint8_t>(to_upper(static_cast<char>(c))); }

// Lays out the key files of an open file level by level from its records.
void write_key_files(const FileControl& file) {
  const auto keys = key_descriptors(file);
  const auto parts = key_parts(file);
  size_t first = 0;
  for (size_t k = 0; k < keys.size(); ++k) {
    const KeyDescriptor& key = keys[k];
    std::vector<std::pair<std::vector<uint8_t>, uint32_t>> entries;
    RecordReader reader(file);
    while (const uint8_t* r = reader.next()) {
      if (record_is_deleted(r)) continue;
      KeyCollation collation;
      collation.upper = upper_byte;
      entries.emplace_back(make_key_value(key, &parts[first], r + 5, file.header.record_length - 5, collation),
                           reader.number());
    }
    first += key.part_count;
    std::sort(entries.begin(), entries.end());
    const uint32_t size = key_entry_size(key.key_length);
    const uint32_t per = key_entries_per_page(size);
    const auto levels = plan_key_levels(static_cast<uint32_t>(entries.size()), per);
    uint32_t total = 0;
    for (uint32_t p : levels) total += p;
    std::vector<uint8_t> bytes((total + 1) * KEY_PAGE_SIZE, 0);
    std::vector<uint32_t> level_first;
    for (uint32_t l = 0, at = 1; l < levels.size(); at += levels[l++]) level_first.push_back(at);
    // entries of the level being written: (number, key)
    auto current = entries;
    for (size_t l = levels.size(); l-- > 0;) {
      std::vector<std::pair<std::vector<uint8_t>, uint32_t>> above;
      for (uint32_t m = 0; m < levels[l]; ++m) {
        const uint32_t p = level_first[l] + m;
        uint8_t* page = bytes.data() + p * KEY_PAGE_SIZE;
        const uint32_t from = m * per;
        const uint32_t count = std::min<uint32_t>(per, static_cast<uint32_t>(current.size()) - from);
        if (current.empty()) break;
        encode_key_page_header({static_cast<uint8_t>(count), m + 1 < levels[l] ? p + 1 : 0, m ? p - 1 : 0,
                                l ? level_first[l - 1] + m / per : 0},
                               page);
        for (uint32_t e = 0; e < count; ++e) {
          put_u32(page + 13 + e * size, current[from + e].second);
          std::memcpy(page + 17 + e * size, current[from + e].first.data(), key.key_length);
        }
        above.emplace_back(current[from + count - 1].first, p);
      }
      current = above;
    }
    KeyFileHeader h;
    h.entry_count = static_cast<uint32_t>(entries.size());
    h.tree_pages = total;
    h.last_leaf_page = entries.empty() ? 1 : total;
    h.first_record = entries.empty() ? 0 : entries.front().second;
    h.last_record = entries.empty() ? 0 : entries.back().second;
    h.key_flags = key.key_flags;
    h.entries_per_page = static_cast<uint8_t>(per);
    h.part_count = key.part_count;
    h.entry_size = static_cast<uint16_t>(size);
    h.levels = static_cast<uint16_t>(levels.size());
    encode_key_file_header(h, bytes.data());
    std::string name = family_name(file.name, "." + key_file_extension(static_cast<unsigned>(k + 1)));
    FileHandle handle = create_file(name, 0);
    ASSERT_EQ(write_file(handle, bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
    close_file(handle);
  }
}

class VerifyTest : public TempDrive {
 protected:
  // Opens CUST.DAT, runs every check; "" when all pass, else the problem.
  std::string verify() {
    FileControl file;
    file.name = "CUST.DAT";
    if (open_data_file(file) != STATUS_GOOD) return "does not open";
    std::string problem;
    if (verify_records(file, problem) && verify_memos(file, problem) && verify_key_files(file, problem)) return "";
    return problem;
  }
  void make_sound_file(uint32_t count) {
    testing::write_sample_file("CUST.DAT", FILE_MEMO, nullptr, count);
    FileControl file;
    file.name = "CUST.DAT";
    ASSERT_EQ(open_data_file(file), STATUS_GOOD);
    write_key_files(file);
  }
};

TEST_F(VerifyTest, SoundFilesPass) {
  for (uint32_t count : {0u, 5u, 83u, 1000u}) {  // one page, two levels, three levels
    make_sound_file(count);
    EXPECT_EQ(verify(), "") << count;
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
      {"deleted count off", "CUST.DAT", [](auto& b) { put_u32(b.data() + 9, 249); }, "deleted count"},
      {"deleted chain loops", "CUST.DAT", [&](auto& b) { put_u32(b.data() + record_at(4) + 1, 8); }, "loops"},
      {"deleted chain through a live record", "CUST.DAT", [&](auto& b) { put_u32(b.data() + record_at(8) + 1, 5); },
       "live record"},
      {"memo chain past the end", "CUST.DAT", [&](auto& b) { put_u32(b.data() + record_at(1) + 1, 99999); },
       "past the end of the memo file"},
      {"two memos share a block", "CUST.DAT", [&](auto& b) { put_u32(b.data() + record_at(2) + 1, 1); }, "shares block"},
      {"memo chain loops", "CUST.MEM", [](auto& b) { put_u32(b.data() + 6, 1); }, "loops"},
      {"leaf entries out of order", "CUST.K01",
       [](auto& b) {
         uint8_t* page = b.data() + (b.size() / 512 - 1) * 512;  // last leaf
         std::swap_ranges(page + 13, page + 21, page + 21);
       },
       "key order"},
      {"wrong next link", "CUST.K01", [](auto& b) { put_u32(b.data() + 2 * 512 + 1, 7); }, "level links"},
      {"wrong parent", "CUST.K02", [](auto& b) { put_u32(b.data() + (b.size() / 512 - 1) * 512 + 9, 1); }, "parent"},
      {"entry count off", "CUST.K01", [](auto& b) { put_u32(b.data() + 4, 751); }, "entries"},
      {"first record in header", "CUST.K02", [](auto& b) { put_u32(b.data() + 20, 2); }, "first or last record"},
      {"upper key differs", "CUST.K02", [](auto& b) { b[512 + 13 + 4] ^= 1; }, "last key"},
      {"key file missing", "CUST.K02", [](auto& b) { b.clear(); }, "K02"},
  };
  for (const Case& c : cases) {
    put_bytes("CUST.DAT", data);
    put_bytes("CUST.MEM", memo);
    put_bytes("CUST.K01", k1);
    put_bytes("CUST.K02", k2);
    std::vector<uint8_t> b = bytes_of(c.file);
    c.damage(b);
    if (b.empty()) std::filesystem::remove(host(c.file));
    else put_bytes(c.file, b);
    std::string problem = verify();
    EXPECT_NE(problem.find(c.problem), std::string::npos) << c.what << ": " << problem;
  }
}

}  // namespace
}  // namespace tvor
