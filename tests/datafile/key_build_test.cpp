// Key file building, checked by decoding the written pages independently.
#include "datafile/keys/key_build.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <random>

#include "key_test_support.h"
#include "platform/host_io.h"
#include "ruled_host_io.h"
#include "runtime/startup/options_block.h"

namespace tvor {
namespace {

using keytest::decode_key_file;
using keytest::LeafEntry;
using Rec = keytest::KeyFolder::Rec;

// Writes the most significant byte first, so comparing the bytes in order gives the numeric order
// of unsigned values; 0x01020304 gives {1, 2, 3, 4}.
std::vector<uint8_t> be32(uint32_t v) {
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}
std::vector<uint8_t> long_key(int32_t v) {
  // Flipping the sign bit maps signed order onto unsigned byte order: -1 becomes 0x7FFFFFFF, 0
  // becomes 0x80000000 and 1 becomes 0x80000001, so negatives come first. The tests compare the
  // built key bytes against this encoding.
  return be32(static_cast<uint32_t>(v) ^ 0x80000000u);
}
std::vector<uint8_t> real_key(double v) {
  uint64_t bits = std::bit_cast<uint64_t>(v);
  // A negative double has every bit inverted, so a larger magnitude gives smaller bytes. A
  // non-negative one gets its sign bit set, so it sorts above all negatives; 0.0 becomes
  // 0x8000000000000000.
  bits = (bits >> 63) ? ~bits : bits | (1ull << 63);
  std::vector<uint8_t> out;
  for (int i = 7; i >= 0; --i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
  return out;
}
// Copies a value's bytes as they lie in memory; the tests use it to lay out field values inside
// records.
std::vector<uint8_t> le_bytes(const void* p, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return {b, b + n};
}

// Any descriptor field not set here keeps its default; composite cases raise part_count
// afterwards.
KeyDescriptor one_part_key(uint8_t flags, uint8_t length) {
  KeyDescriptor k;
  k.part_count = 1;
  k.key_flags = flags;
  k.key_length = length;
  return k;
}

class KeyBuild : public keytest::KeyFolder {
 protected:
  // Builds one key as key 1 of CUST.DAT and decodes it.
  keytest::DecodedKeyFile build(const KeyRecordSource& source, const KeyDescriptor& key,
                                const std::vector<KeyPart>& parts,
                                const KeyBuildSettings& settings = {},
                                KeyBuildStats* stats = nullptr) {
    DuplicateReport report;
    // Every build through this helper must succeed. The temporary sort file CUST.KTP must be gone
    // afterwards, and the key file is decoded with the key's own length.
    EXPECT_EQ(
        build_key_file(source, key, parts.data(), "CUST.K01", "CUST.KTP", report, settings, stats),
        0);
    EXPECT_EQ(close_duplicate_report(report), 0);
    EXPECT_FALSE(exists("CUST.KTP"));
    return decode_key_file(host("CUST.K01"), key.key_length);
  }
};

TEST_F(KeyBuild, LongKeyPageSplitAndHeaderBytes) {
  struct Case {
    int records;
    uint32_t tree_pages, levels, root_entries;
  } cases[] = {{62, 1, 1, 62}, {63, 3, 2, 2}, {62 * 62 + 1, 1 + 2 + 63, 3, 2}};
  const KeyDescriptor key = one_part_key(KEY_NOT_OPT | KEY_DUP, 4);
  // Each case gives a record count and the tree it must make with 4-byte LONG keys. 62 records
  // fill one leaf, which is also the root. 63 need two leaves under a root, so 3 pages on 2
  // levels. 62*62+1 = 3845 records need 63 leaves, 2 pages above them and a root, so 66 pages on 3
  // levels.
  for (const Case& c : cases) {
    std::vector<Rec> recs;
    for (int i = 0; i < c.records; ++i) recs.push_back({le_bytes(&i, 4)});
    KeyRecordSource src = write_data_file("CUST.DAT", 4, recs);
    auto d = build(src, key, {{FT_LONG, 1, 0, 4}});
    close_file(src.handle);
    EXPECT_EQ(d.fault, "") << c.records;
    EXPECT_EQ(d.tree_pages, c.tree_pages) << c.records;
    EXPECT_EQ(d.levels, c.levels) << c.records;
    EXPECT_EQ(d.per_page, 62) << c.records;
    EXPECT_EQ(d.entries, static_cast<uint32_t>(c.records)) << c.records;
    const auto file = keytest::read_host_file(host("CUST.K01"));
    // Page 0 is the header, so the root page starts at byte 512. Its first byte is compared with
    // the expected root entry count.
    EXPECT_EQ(file[512], c.root_entries) << c.records;
    EXPECT_EQ(file[28], KEY_NOT_OPT | KEY_DUP);
  }
  // 63 records: root page 1 holds the two leaves (pages 2 and 3) with their last keys.
  std::vector<Rec> recs;
  for (int i = 0; i < 63; ++i) recs.push_back({le_bytes(&i, 4)});
  KeyRecordSource src = write_data_file("CUST.DAT", 4, recs);
  build(src, key, {{FT_LONG, 1, 0, 4}});
  close_file(src.handle);
  const auto f = keytest::read_host_file(host("CUST.K01"));
  // A 13-byte page head and 62 entries of 4-byte page number plus 4-byte key take 509 of the 512
  // bytes, which is why one page holds 62.
  const uint8_t* root = f.data() + 512;
  EXPECT_EQ(keytest::le32(root + 13), 2u);
  // Leaf page 2 holds records 0 to 61, so its last key is 61; leaf page 3 holds only 62.
  EXPECT_EQ(std::vector<uint8_t>(root + 17, root + 21), long_key(61));
  EXPECT_EQ(keytest::le32(root + 21), 3u);
  EXPECT_EQ(std::vector<uint8_t>(root + 25, root + 29), long_key(62));
  EXPECT_EQ(keytest::le32(f.data() + 12), 3u);  // last leaf
}

TEST_F(KeyBuild, ValuesSortByKeyBytesThenRecordNumber) {
  struct Case {
    const char* what;
    uint8_t type, length;
    std::vector<std::vector<uint8_t>> fields;  // record 1, 2, ...
    std::vector<uint32_t> order;               // record numbers in key order
  };
  auto l = [](int32_t v) { return le_bytes(&v, 4); };
  // Both lambdas store the value's raw in-memory bytes as the field, the same way le_bytes does.
  auto r = [](double v) { return le_bytes(&v, 8); };
  // Sorted by value, the long case gives -70000 (record 4), -1 (2), 0 (3), 1 (1), 70000 (5). Equal
  // values fall back to record number: 2 (record 3), then the 5s of records 1, 2 and 4. The string
  // case has no KEY_NOCASE, so "abc" comes after the capitals and the trailing space puts "AB "
  // first.
  const Case cases[] = {
      {"long", FT_LONG, 4, {l(1), l(-1), l(0), l(-70000), l(70000)}, {4, 2, 3, 1, 5}},
      {"real", FT_REAL, 8, {r(3.0), r(0.0), r(-1.0), r(-2.5)}, {4, 3, 2, 1}},
      {"equal longs by record", FT_LONG, 4, {l(5), l(5), l(2), l(5)}, {3, 1, 2, 4}},
      {"string",
       FT_STRING,
       3,
       {{'B', 'A', 'A'}, {'A', 'B', 'C'}, {'a', 'b', 'c'}, {'A', 'B', ' '}},
       {4, 2, 1, 3}},
  };
  for (const Case& c : cases) {
    std::vector<Rec> recs;
    for (const auto& f : c.fields) recs.push_back({f});
    KeyRecordSource src = write_data_file("CUST.DAT", c.length, recs);
    auto d = build(src, one_part_key(KEY_NOT_OPT | KEY_DUP, c.length), {{c.type, 1, 0, c.length}});
    close_file(src.handle);
    ASSERT_EQ(d.fault, "") << c.what;
    std::vector<uint32_t> got;
    for (const LeafEntry& e : d.leaves) got.push_back(e.record);
    EXPECT_EQ(got, c.order) << c.what;
    EXPECT_EQ(d.first_record, c.order.front()) << c.what;
    EXPECT_EQ(d.last_record, c.order.back()) << c.what;
    if (c.type == FT_REAL) {
      EXPECT_EQ(d.leaves[0].key, real_key(-2.5));
    }
    if (c.type == FT_LONG) {
      // The long case begins with -70000 from record 4. The equal-longs case begins with the value
      // 2 from record 3.
      EXPECT_EQ(d.leaves[0].key, long_key(c.order[0] == 4 ? -70000 : 2)) << c.what;
    }
  }
}

// The national tables of the runtime's OptionsBlock decide text order:
// upper-casing through its alphabets, then its collation table.
TEST_F(KeyBuild, TextKeysFollowTheOptionsBlock) {
  OptionsBlock& options = mutable_options_block();
  // Reverses the collation of the capitals, so Z sorts lowest and A highest.
  for (int c = 'A'; c <= 'Z'; ++c) options.collation[c] = static_cast<uint8_t>('Z' - (c - 'A'));
  // The last characters of the two alphabets pair up, so upper-casing turns record 4's byte into
  // its upper-case partner.
  std::strcpy(options.upper_alphabet, "ABCDEFGHIJKLMNOPQRSTUVWXYZ\x8E");
  std::strcpy(options.lower_alphabet, "abcdefghijklmnopqrstuvwxyz\x84");
  KeyRecordSource src = write_data_file("CUST.DAT", 1, {{{'a'}}, {{'C'}}, {{'b'}}, {{0x84}}});
  auto d = build(src, one_part_key(KEY_NOT_OPT | KEY_NOCASE, 1), {{FT_STRING, 1, 0, 1}});
  close_file(src.handle);
  // The runtime options are shared state, so they are reset before any assertion can end the test
  // early.
  reset_options_block();
  ASSERT_EQ(d.fault, "");
  std::vector<uint32_t> got;
  for (const LeafEntry& e : d.leaves) got.push_back(e.record);
  // 'a' and 'b' upper-case to A and B; the reversed collation puts C, B, A in that order. The
  // stored key keeps the upper-cased byte rather than the collation value.
  EXPECT_EQ(got, (std::vector<uint32_t>{2, 3, 1, 4}));  // C, B, A by the table, then 0x8E
  EXPECT_EQ(d.leaves[3].key, std::vector<uint8_t>{0x8E});
}

TEST_F(KeyBuild, SkipsDeletedRecordsNullOptValuesAndUnscrambles) {
  // A composite of STRING(3) and LONG; records 2 (deleted) and 4 (all null) drop out.
  std::vector<Rec> recs = {
      {{'B', 'B', 'B', 0, 0, 0, 0}},
      {{'A', 'A', 'A', 0, 0, 0, 0}, true},
      {{' ', ' ', ' ', 7, 0, 0, 0}},
      {{' ', 0, 'Z', 0, 0, 0, 0}},  // text ends at its zero byte: null
      {{'A', 'B', 'C', 0, 0, 0, 0}},
  };
  struct Case {
    const char* what;
    uint8_t flags;
    bool encrypt;
    std::vector<uint32_t> order;
  } cases[] = {
      {"opt", 0, false, {3, 5, 1}},
      {"opt scrambled", 0, true, {3, 5, 1}},
      {"not opt", KEY_NOT_OPT, false, {4, 3, 5, 1}},
  };
  KeyDescriptor key = one_part_key(0, 7);
  key.part_count = 2;
  for (const Case& c : cases) {
    key.key_flags = c.flags;
    // Each case rewrites the data file. In the scrambled case the records are written scrambled,
    // and the build must unscramble them to give the same order as the plain case.
    KeyRecordSource src = write_data_file("CUST.DAT", 7, recs, c.encrypt, 0xA55A);
    auto d = build(src, key, {{FT_STRING, 1, 0, 3}, {FT_LONG, 2, 3, 4}});
    close_file(src.handle);
    ASSERT_EQ(d.fault, "") << c.what;
    std::vector<uint32_t> got;
    for (const LeafEntry& e : d.leaves) got.push_back(e.record);
    EXPECT_EQ(got, c.order) << c.what;
    // The stored key is the parts side by side: three spaces from record 3's text, then its LONG
    // 7. Only the opt cases check it, because with KEY_NOT_OPT record 4 comes first.
    std::vector<uint8_t> first = {' ', ' ', ' '};
    for (uint8_t b : long_key(7)) first.push_back(b);
    if (c.flags == 0) {
      EXPECT_EQ(d.leaves[0].key, first) << c.what;
    }
  }
}

TEST_F(KeyBuild, EmptyFileGivesHeaderAndZeroPage) {
  // The only record is deleted, so no entry reaches the key.
  KeyRecordSource src = write_data_file("CUST.DAT", 4, {{{1, 0, 0, 0}, true}});
  const KeyDescriptor key = one_part_key(KEY_NOT_OPT, 4);
  auto d = build(src, key, {{FT_LONG, 1, 0, 4}});
  close_file(src.handle);
  EXPECT_EQ(d.fault, "");
  // 1024 bytes is the header page plus one empty page of 512.
  EXPECT_EQ(keytest::read_host_file(host("CUST.K01")).size(), 1024u);
  EXPECT_EQ(d.entries, 0u);
  EXPECT_EQ(d.levels, 1);
}

TEST_F(KeyBuild, DeepTreeOfLongKeys) {
  // A 245-byte key: entry size 249, K = 2, so 9 entries need four levels.
  std::vector<Rec> recs;
  for (int i = 0; i < 9; ++i)
    recs.push_back({std::vector<uint8_t>(245, static_cast<uint8_t>('Z' - i))});
  KeyRecordSource src = write_data_file("CUST.DAT", 245, recs);
  auto d = build(src, one_part_key(KEY_NOT_OPT, 245), {{FT_STRING, 1, 0, 245}});
  close_file(src.handle);
  EXPECT_EQ(d.fault, "");
  EXPECT_EQ(d.levels, 4);
  EXPECT_EQ(d.tree_pages, 5u + 3 + 2 + 1);
  EXPECT_EQ(d.first_record, 9u);
}

// Random records built with a roomy sort area, with a tiny one (many runs
// merged) and in a tiny pool must give the same bytes.
TEST_F(KeyBuild, SpilledRunsGiveTheInMemoryFile) {
  // A fixed seed gives the same records on every run. Values in -1500..1499 repeat often, bytes 4
  // to 11 are drawn from 'A' to 'C', and about one record in ten is deleted.
  std::mt19937 rng(7);
  std::vector<Rec> recs;
  for (int i = 0; i < 20000; ++i) {
    std::vector<uint8_t> d(12);
    const int32_t v = static_cast<int32_t>(rng() % 3000) - 1500;  // many equal values
    std::memcpy(d.data(), &v, 4);
    for (int j = 4; j < 12; ++j) d[j] = static_cast<uint8_t>('A' + rng() % 3);
    recs.push_back({d, rng() % 10 == 0});
  }
  KeyRecordSource src = write_data_file("CUST.DAT", 12, recs);
  // A composite (entries of 16 bytes, sorted through slots), a LONG alone and
  // a one-byte text (entries of 8 and 5 bytes, sorted as numbers).
  struct Case {
    const char* what;
    std::vector<KeyPart> parts;
    uint8_t key_length;
  } cases[] = {
      {"string and long", {{FT_STRING, 2, 4, 8}, {FT_LONG, 1, 0, 4}}, 12},
      {"long", {{FT_LONG, 1, 0, 4}}, 4},
      {"one character", {{FT_STRING, 2, 4, 1}}, 1},
  };
  for (const Case& c : cases) {
    // Each case starts with a 64 MiB pool, so the first build sorts everything in memory and
    // writes no run.
    ASSERT_EQ(init_far_pool(64u << 20), 0);
    KeyDescriptor key = one_part_key(KEY_NOT_OPT | KEY_DUP, c.key_length);
    key.part_count = static_cast<uint8_t>(c.parts.size());
    KeyBuildStats stats;
    auto whole = build(src, key, c.parts, {}, &stats);
    ASSERT_EQ(whole.fault, "") << c.what;
    EXPECT_EQ(stats.runs_written, 0u) << c.what;
    const auto in_memory = keytest::read_host_file(host("CUST.K01"));

    // The expected leaves, from the records alone.
    std::vector<LeafEntry> expected;
    for (size_t i = 0; i < recs.size(); ++i) {
      if (recs[i].deleted) continue;
      int32_t v;
      std::memcpy(&v, recs[i].data.data(), 4);
      std::vector<uint8_t> k;
      // The expected keys hard-code the layout of the cases: the LONG is always bytes 0 to 3,
      // encoded as long_key gives it, and text always starts at byte 4. Record numbers count from
      // 1.
      for (const KeyPart& part : c.parts) {
        if (part.field_type == FT_LONG) {
          for (uint8_t b : long_key(v)) k.push_back(b);
        } else {
          k.insert(k.end(), recs[i].data.begin() + 4, recs[i].data.begin() + 4 + part.field_length);
        }
      }
      expected.push_back({k, static_cast<uint32_t>(i + 1)});
    }
    // Sorting uses LeafEntry's own ordering, which the built leaves must match exactly.
    std::sort(expected.begin(), expected.end());
    EXPECT_TRUE(whole.leaves == expected) << c.what;

    KeyBuildSettings small;
    // 1000 entries of up to 32 bytes fill the area, so 20000 records spill into more than three
    // runs, and the merged result must match byte for byte.
    small.sort_area_limit = 1000 * (16 + 16);
    build(src, key, c.parts, small, &stats);
    EXPECT_GT(stats.runs_written, 3u) << c.what;
    EXPECT_TRUE(keytest::read_host_file(host("CUST.K01")) == in_memory) << c.what;

    // A 120000-byte pool forces spilling even with default settings.
    ASSERT_EQ(init_far_pool(120000), 0);
    build(src, key, c.parts, {}, &stats);
    EXPECT_GT(stats.runs_written, 1u) << c.what;
    EXPECT_TRUE(keytest::read_host_file(host("CUST.K01")) == in_memory) << c.what;
  }
  close_file(src.handle);
}

TEST_F(KeyBuild, KeyFilesAreNumberedByDeclarationIndexesSkipped) {
  std::vector<Rec> recs;
  for (int i = 0; i < 5; ++i)
    recs.push_back({std::vector<uint8_t>{static_cast<uint8_t>(i), 0, 0, 0}});
  KeyRecordSource src = write_data_file("CUST.DAT", 4, recs);
  // Setting the low flag bit makes a declaration one the build passes over, as keys 3 and 4 show.
  // Numbering still counts them, so the fifth key writes CUST.K05.
  KeyDescriptor k = one_part_key(KEY_NOT_OPT, 4), index = one_part_key(KEY_NOT_OPT | 1, 4);
  std::vector<KeyDescriptor> keys = {k, k, index, index, k};
  std::vector<KeyPart> parts(5, KeyPart{FT_LONG, 1, 0, 4});
  std::vector<unsigned> started;
  KeyBuildSettings settings;
  settings.on_key_start = [&](unsigned n, bool only) {
    started.push_back(n);
    EXPECT_FALSE(only);
  };
  DuplicateReport report;
  // The five LONG values 0 to 4 are all different, so no report file is left and no duplicates are
  // flagged.
  ASSERT_EQ(build_key_files(src, "C:\\CUST.DAT", keys, parts, report, settings), 0);
  close_file(src.handle);
  EXPECT_EQ(started, (std::vector<unsigned>{1, 2, 5}));
  for (const char* name : {"CUST.K01", "CUST.K02", "CUST.K05"}) {
    EXPECT_EQ(decode_key_file(host(name), 4).fault, "") << name;
  }
  EXPECT_FALSE(exists("CUST.K03"));
  EXPECT_FALSE(exists("CUST.K04"));
  EXPECT_FALSE(exists("CUST.BLD"));
  EXPECT_FALSE(report.duplicates_found);
  // The name helper keeps the directory and replaces only the extension.
  EXPECT_EQ(key_file_name("C:\\DATA\\CUST.DAT", 36), "C:\\DATA\\CUST.K10");
}

// A host may hand out less than asked before the end of a file: the build
// asks again, as every other reader of the records does, and writes the key
// file a whole read gives. Only a read that comes back empty ends the file.
TEST_F(KeyBuild, ReadsThatComeBackShortAreReadOn) {
  std::vector<Rec> recs;
  for (int i = 0; i < 5000; ++i) {
    // 5003 is prime and 7919 is not a multiple of it, so for i below 5003 the values are all
    // distinct but shuffled. That keeps a key without KEY_DUP free of duplicates.
    const int32_t v = i * 7919 % 5003;
    recs.push_back({le_bytes(&v, 4)});
  }
  KeyRecordSource src = write_data_file("CUST.DAT", 4, recs);
  const KeyDescriptor key = one_part_key(KEY_NOT_OPT, 4);
  // A build on the real host gives the reference bytes; the file is removed so the second build
  // writes it anew.
  build(src, key, {{FT_LONG, 1, 0, 4}});
  const std::vector<uint8_t> whole = keytest::read_host_file(host("CUST.K01"));
  std::filesystem::remove(host("CUST.K01"));
  // Every read of the host moves at most 1000 bytes, and the one after it
  // none: each block of records comes in short reads.
  bool paused = true;
  testing::RuledHostIo pieces([&](const testing::RuledHostIo::Call& call) -> int64_t {
    if (call.write) return static_cast<int64_t>(call.count);
    // paused starts true, so the first read flips it and moves 1000 bytes; reads then alternate
    // between 1000 bytes and none.
    paused = !paused;
    return paused ? 0 : 1000;
  });
  {
    ScopedHostIo scope(pieces);
    const auto d = build(src, key, {{FT_LONG, 1, 0, 4}});
    EXPECT_EQ(d.fault, "");
    EXPECT_EQ(d.entries, 5000u);
  }
  EXPECT_EQ(keytest::read_host_file(host("CUST.K01")), whole);
  close_file(src.handle);
}

// Every failure leaves neither a key file nor the temporary file behind.
TEST_F(KeyBuild, FailuresLeaveNoKeyFile) {
  std::vector<Rec> recs;
  for (int i = 0; i < 3000; ++i) recs.push_back({le_bytes(&i, 4)});
  KeyRecordSource good = write_data_file("CUST.DAT", 4, recs);
  const KeyDescriptor key = one_part_key(KEY_NOT_OPT, 4);
  const KeyPart part{FT_LONG, 1, 0, 4};
  KeyBuildSettings spill;
  // 3000 LONG records at 8 bytes each, with 500 to a run, give six runs, so the later write
  // failures land in the spill path.
  spill.sort_area_limit = 500 * 8;  // compact LONG entries: six runs
  struct Case {
    const char* what;
    uint64_t pool;
    uint32_t extra_records;  // claimed beyond the file's end
    uint64_t fail_write_at, fail_open_at;
  } cases[] = {
      {"less than 40,000 bytes free", 39000, 0, 0, 0},
      {"record reads short", 64u << 20, 1, 0, 0},
      {"first run cannot be written", 64u << 20, 0, 1, 0},
      {"a page cannot be written", 64u << 20, 0, 8, 0},
      {"temporary file cannot be created", 64u << 20, 0, 0, 2},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(init_far_pool(c.pool), 0);
    // The copy keeps each case's raised record count from reaching the next case; the shared
    // handle is closed once, at the end.
    KeyRecordSource src = good;
    src.record_count += c.extra_records;
    FaultyHostIo faulty;
    faulty.fail_write_at = c.fail_write_at;
    faulty.fail_open_at = c.fail_open_at;
    DuplicateReport report;
    {
      ScopedHostIo scope(faulty);
      EXPECT_EQ(build_key_file(src, key, &part, "CUST.K01", "CUST.KTP", report, spill), -1)
          << c.what;
    }
    EXPECT_FALSE(exists("CUST.K01")) << c.what;
    EXPECT_FALSE(exists("CUST.KTP")) << c.what;
    // Every byte taken from the pool must be back even after a failure, so free space equals the
    // size the pool was given.
    EXPECT_EQ(far_total_free(), c.pool < 40000 ? c.pool : (64u << 20)) << c.what;
  }
  close_file(good.handle);
}

}  // namespace
}  // namespace tvor
