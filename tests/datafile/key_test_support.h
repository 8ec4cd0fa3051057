// Shared by the key file tests: a temporary folder as drive C:, a writer of
// plain data files, and a decoder of key files written from the page layout
// alone (it shares no code with the builder), which checks every link.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "datafile/format/data_file_format.h"
#include "datafile/keys/key_build.h"
#include "platform/dos_namespace.h"
#include "runtime/memory/far_pool.h"

namespace tvor::keytest {

// Assembles four bytes, lowest first. The top byte is widened to uint32_t before its 24-bit shift,
// so a byte of 0x80 or more cannot overflow a signed int.
inline uint32_t le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
// The two-byte form, lowest byte first, used for the header's entry size and level count.
inline uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Reads the whole host file in 64 KiB chunks. A file that cannot be opened gives an empty vector,
// which decode_key_file then rejects at its size check.
inline std::vector<uint8_t> read_host_file(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
  }
  return bytes;
}

// A temporary folder that is drive C: and the current drive, and a fresh pool.
class KeyFolder : public ::testing::Test {
 public:
  // One record for write_data_file. Its data is padded with zeros or cut to the file's data
  // length, and deleted picks the status byte written ahead of it.
  struct Rec {
    std::vector<uint8_t> data;
    bool deleted = false;
  };

 protected:
  // Each test gets its own folder from mkdtemp. It is mapped as drive C:, made the current drive
  // and given the root as its current directory, so bare names such as "SORT.KTP" land inside it.
  // The far pool is set up again at 64 MiB.
  void SetUp() override {
    char pattern[] = "/tmp/tvor-keys-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    set_drive('C', dir_);
    ASSERT_EQ(set_current_drive('C'), 0);
    set_drive_current_dir('C', "");
    ASSERT_EQ(init_far_pool(64u << 20), 0);
  }
  // Removes the folder with everything the test left in it, so no file carries over to the next
  // test.
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string host(const std::string& name) const { return dir_ + "/" + name; }
  bool exists(const std::string& name) const { return std::filesystem::exists(host(name)); }

  // Writes a data file: an 85-byte header (only the fields that place the
  // records matter here) and the records, each prefix then data.
  KeyRecordSource write_data_file(const std::string& name, uint32_t data_length,
                                  const std::vector<Rec>& records, bool encrypt = false,
                                  uint16_t owner_key = 0) {
    // The header stays all zero. The source below is given data_offset and record_length directly,
    // so only the header's size matters.
    std::vector<uint8_t> bytes(HEADER_SIZE, 0);
    for (const Rec& r : records) {
      // Each record's prefix is the status byte followed by four zero bytes.
      bytes.push_back(r.deleted ? RECORD_DELETED : RECORD_LIVE);
      for (int i = 0; i < 4; ++i) bytes.push_back(0);
      std::vector<uint8_t> d = r.data;
      d.resize(data_length, 0);
      // Scrambling XORs each byte pair with the owner key's low byte, then its high byte; with an
      // odd data length the last byte stays plain. Example: key 0x1234 turns data 00 00 into 34
      // 12.
      if (encrypt) {
        for (size_t i = 0; i + 1 < d.size(); i += 2) {
          d[i] ^= static_cast<uint8_t>(owner_key);
          d[i + 1] ^= static_cast<uint8_t>(owner_key >> 8);
        }
      }
      bytes.insert(bytes.end(), d.begin(), d.end());
    }
    // The file is written through the host path but opened below by its bare name, so the source
    // holds a handle from the DOS name layer.
    FILE* f = std::fopen(host(name).c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    // Records start right after the header and repeat every data_length plus prefix bytes.
    // record_count counts every Rec, deleted ones included.
    KeyRecordSource source;
    source.handle = open_file(name, OPEN_READ);
    EXPECT_NE(source.handle, NO_FILE) << name;
    source.data_offset = HEADER_SIZE;
    source.record_length = data_length + RECORD_PREFIX_SIZE;
    source.record_count = static_cast<uint32_t>(records.size());
    source.encrypted = encrypt;
    source.owner_key = owner_key;
    return source;
  }

  std::string dir_;
};

struct LeafEntry {
  std::vector<uint8_t> key;
  uint32_t record = 0;
  bool operator==(const LeafEntry& o) const { return key == o.key && record == o.record; }
  // Orders by key bytes as unsigned values, then by record number for equal keys: the order the
  // leaves must keep.
  bool operator<(const LeafEntry& o) const {
    return key != o.key ? key < o.key : record < o.record;
  }
};

struct DecodedKeyFile {
  uint32_t entries = 0, tree_pages = 0, last_leaf = 0, last_record = 0, first_record = 0;
  uint8_t key_flags = 0, per_page = 0, part_count = 0;
  uint16_t entry_size = 0, levels = 0;
  std::vector<LeafEntry> leaves;
  std::string fault;  // empty when every page and link is as the layout demands
};

// Decodes a key file and checks the whole tree against the layout rules.
inline DecodedKeyFile decode_key_file(const std::string& host_path, uint32_t key_length) {
  DecodedKeyFile d;
  const std::vector<uint8_t> file = read_host_file(host_path);
  // Keeps only the first fault and returns what was decoded so far, so the caller sees the
  // earliest broken rule.
  auto fail = [&](const std::string& why) {
    if (d.fault.empty()) d.fault = why;
    return d;
  };
  // A key file is a 512-byte header page and at least one tree page, in whole 512-byte pages.
  if (file.size() < 1024 || file.size() % 512 != 0) return fail("file size " + std::to_string(file.size()));
  const uint8_t* h = file.data();
  // The root page number at the start of the header must be 1, the first page after the header.
  if (le32(h) != 1) return fail("root page not 1");
  d.entries = le32(h + 4);
  d.tree_pages = le32(h + 8);
  d.last_leaf = le32(h + 12);
  d.last_record = le32(h + 16);
  d.first_record = le32(h + 20);
  d.key_flags = h[28];
  d.per_page = h[29];
  d.part_count = h[30];
  d.entry_size = le16(h + 31);
  d.levels = le16(h + 33);
  if (le32(h + 24) != 0) return fail("header bytes 24..27 not zero");
  for (int i = 35; i < 512; ++i) {
    if (h[i] != 0) return fail("header tail not zero");
  }
  // An entry is a 4-byte record or child number followed by the key. A page keeps 13 bytes before
  // its entries (count, next, previous, parent), which leaves 499. Example: a 20-byte key gives
  // 24-byte entries, 20 to a page.
  const uint32_t es = key_length + 4;
  const uint32_t k = 499 / es;
  if (d.entry_size != es || d.per_page != k) return fail("entry size or K");
  if (file.size() != (static_cast<size_t>(d.tree_pages) + 1) * 512) return fail("page count and size differ");
  auto page = [&](uint32_t p) { return file.data() + static_cast<size_t>(p) * 512; };
  // With no entries, the tree is one all-zero leaf at page 1 and the header names no records.
  if (d.entries == 0) {
    if (d.tree_pages != 1 || d.levels != 1 || d.last_leaf != 1 || d.first_record || d.last_record) {
      return fail("empty header");
    }
    for (int i = 0; i < 512; ++i) {
      if (page(1)[i] != 0) return fail("empty page 1 not zero");
    }
    return d;
  }
  // Level sizes, leaves first, as ceil divisions.
  std::vector<uint32_t> sizes{(d.entries + k - 1) / k};
  while (sizes.back() > 1) sizes.push_back((sizes.back() + k - 1) / k);
  // Example: 1000 entries at 20 a page give level sizes 50, 3 and 1, so three levels and 54 tree
  // pages.
  if (d.levels != sizes.size()) return fail("level count");
  uint32_t total = 0;
  for (uint32_t s : sizes) total += s;
  if (total != d.tree_pages) return fail("tree pages");
  // First page of each level, leaves first; pages run from the root down.
  std::vector<uint32_t> first(sizes.size());
  // Hands out page numbers from the root down. For sizes 50, 3, 1 the root is page 1, the middle
  // level starts at 2 and the leaves at 5.
  uint32_t next_page = 1;
  for (size_t i = sizes.size(); i-- > 0;) {
    first[i] = next_page;
    next_page += sizes[i];
  }
  // The leaves hold every entry; each higher level holds one entry per page of the level below.
  std::vector<uint32_t> level_entries(sizes.size());
  level_entries[0] = d.entries;
  for (size_t i = 1; i < sizes.size(); ++i) level_entries[i] = sizes[i - 1];
  for (size_t lv = 0; lv < sizes.size(); ++lv) {
    uint32_t seen = 0;
    for (uint32_t m = 0; m < sizes[lv]; ++m) {
      const uint32_t p = first[lv] + m;
      const uint8_t* pg = page(p);
      const uint32_t count = pg[0];
      // Every page of a level is full except the last, which takes the remainder. 1001 entries on
      // 51 pages leave 1 on the last page.
      const uint32_t want = m + 1 < sizes[lv] ? k : level_entries[lv] - k * (sizes[lv] - 1);
      const std::string where = "level " + std::to_string(lv) + " page " + std::to_string(p);
      if (count != want) return fail(where + ": entry count");
      if (le32(pg + 1) != (m + 1 < sizes[lv] ? p + 1 : 0)) return fail(where + ": next");
      if (le32(pg + 5) != (m > 0 ? p - 1 : 0)) return fail(where + ": previous");
      // The m-th page of a level hangs under page m / k of the level above. The root's parent is
      // 0.
      const uint32_t parent = lv + 1 < sizes.size() ? first[lv + 1] + m / k : 0;
      if (le32(pg + 9) != parent) return fail(where + ": parent");
      for (size_t i = 13 + count * es; i < 512; ++i) {
        if (pg[i] != 0) return fail(where + ": tail not zero");
      }
      for (uint32_t e = 0; e < count; ++e, ++seen) {
        const uint8_t* entry = pg + 13 + e * es;
        std::vector<uint8_t> key(entry + 4, entry + 4 + key_length);
        if (lv == 0) {
          d.leaves.push_back({key, le32(entry)});
        } else {
          // The seen-th entry of a level must name the seen-th page below and carry that child's
          // last key. The levels are walked leaves first, so the child was already checked and
          // holds at least one entry.
          const uint32_t child = first[lv - 1] + seen;
          if (le32(entry) != child) return fail(where + ": child number");
          const uint8_t* cp = page(child);
          const uint8_t* last = cp + 13 + (cp[0] - 1) * es + 4;
          if (std::memcmp(last, key.data(), key_length) != 0) return fail(where + ": child's last key");
        }
      }
    }
  }
  // Each leaf entry must be strictly greater than the one before, so a repeated key with a
  // repeated record number fails too.
  for (size_t i = 1; i < d.leaves.size(); ++i) {
    if (!(d.leaves[i - 1] < d.leaves[i])) return fail("leaves out of order at " + std::to_string(i));
  }
  if (d.first_record != d.leaves.front().record || d.last_record != d.leaves.back().record) {
    return fail("first or last record");
  }
  // Leaves come last in page order, so the last leaf's page number equals the tree page count.
  if (d.last_leaf != total) return fail("last leaf page");
  return d;
}

}  // namespace tvor::keytest
