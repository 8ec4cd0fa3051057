// The duplicate key report, line for line, as the key builder writes it.
#include "datafile/keys/duplicate_report.h"

#include <gtest/gtest.h>

#include <string>

#include "datafile/keys/key_build.h"
#include "key_test_support.h"
#include "platform/host_io.h"

namespace tvor {
namespace {

using Rec = keytest::KeyFolder::Rec;

// Tests compare the whole report as one string, CRLF line endings and blank separator lines
// included.
class DuplicateReportTest : public keytest::KeyFolder {
 protected:
  std::string report_text() {
    const auto bytes = keytest::read_host_file(host("CUST.BLD"));
    return std::string(bytes.begin(), bytes.end());
  }
};

// Records 4, 9, 15 share one value and 6, 7 a smaller one; every other record is unique.
std::vector<Rec> groups_example() {
  // Values 101..116 are unique; 20 sorts before 50, which is why the expected reports list the
  // group 6, 7 before 4, 9, 15.
  std::vector<Rec> recs;
  for (uint8_t i = 1; i <= 16; ++i) {
    uint8_t v = static_cast<uint8_t>(100 + i);
    if (i == 4 || i == 9 || i == 15) v = 50;
    if (i == 6 || i == 7) v = 20;
    recs.push_back({{v}});
  }
  return recs;
}

// One part of length 1; the caller supplies the part itself, and this sets only the flags.
KeyDescriptor byte_key(uint8_t flags) {
  KeyDescriptor k;
  k.part_count = 1;
  k.key_flags = flags;
  k.key_length = 1;
  return k;
}

TEST_F(DuplicateReportTest, GroupsInKeyOrderAcrossKeyFiles) {
  KeyRecordSource src = write_data_file("CUST.DAT", 1, groups_example());
  const KeyPart part{FT_BYTE, 1, 0, 1};
  struct Case {
    const char* what;
    std::vector<KeyDescriptor> keys;
    // An empty string also expects duplicates_found to be false and no CUST.BLD file.
    std::string report;  // "" : no report file
    uint32_t sort_area_limit = DEFAULT_SORT_AREA_LIMIT;
  } cases[] = {
      {"one key",
       {byte_key(KEY_NOT_OPT)},
       "The Following record numbers are duplicates for:\r\nC:\\CUST.K01\r\n"
       "\r\nRECORD NUMBER: 6\r\nRECORD NUMBER: 7\r\n"
       "\r\nRECORD NUMBER: 4\r\nRECORD NUMBER: 9\r\nRECORD NUMBER: 15\r\n"},
      {"groups split over sorted runs of three",
       {byte_key(KEY_NOT_OPT)},
       "The Following record numbers are duplicates for:\r\nC:\\CUST.K01\r\n"
       "\r\nRECORD NUMBER: 6\r\nRECORD NUMBER: 7\r\n"
       "\r\nRECORD NUMBER: 4\r\nRECORD NUMBER: 9\r\nRECORD NUMBER: 15\r\n",
       3 * 8 + 8},
      {"two keys after a DUP key",
       {byte_key(KEY_NOT_OPT | KEY_DUP), byte_key(KEY_NOT_OPT), byte_key(KEY_NOT_OPT)},
       "The Following record numbers are duplicates for:\r\nC:\\CUST.K02\r\n"
       "\r\nRECORD NUMBER: 6\r\nRECORD NUMBER: 7\r\n"
       "\r\nRECORD NUMBER: 4\r\nRECORD NUMBER: 9\r\nRECORD NUMBER: 15\r\n"
       "\r\nThe Following record numbers are duplicates for:\r\nC:\\CUST.K03\r\n"
       "\r\nRECORD NUMBER: 6\r\nRECORD NUMBER: 7\r\n"
       "\r\nRECORD NUMBER: 4\r\nRECORD NUMBER: 9\r\nRECORD NUMBER: 15\r\n"},
      {"DUP only", {byte_key(KEY_NOT_OPT | KEY_DUP)}, ""},
  };
  for (const Case& c : cases) {
    // Removes the previous case's report so a stale file cannot satisfy or spoil this case.
    std::filesystem::remove(host("CUST.BLD"));
    DuplicateReport report;
    // One identical part per key, so every key indexes the same byte.
    const std::vector<KeyPart> parts(c.keys.size(), part);
    KeyBuildSettings settings;
    settings.sort_area_limit = c.sort_area_limit;
    ASSERT_EQ(build_key_files(src, "C:\\CUST.DAT", c.keys, parts, report, settings), 0) << c.what;
    EXPECT_EQ(report.duplicates_found, !c.report.empty()) << c.what;
    EXPECT_EQ(exists("CUST.BLD"), !c.report.empty()) << c.what;
    EXPECT_EQ(report_text(), c.report) << c.what;
    // Duplicates are kept in the key file.
    EXPECT_EQ(keytest::decode_key_file(host("CUST.K01"), 1).entries, 16u) << c.what;
  }
  close_file(src.handle);
}

TEST_F(DuplicateReportTest, NocaseTextsAreEqualKeys) {
  // Three-byte texts "abc" and "ABC" collide under KEY_NOCASE. The data name is given without a
  // drive, and the report names the key file the same way.
  KeyRecordSource src = write_data_file("CUST.DAT", 3, {{{'a', 'b', 'c'}}, {{'A', 'B', 'C'}}});
  KeyDescriptor key = byte_key(KEY_NOT_OPT | KEY_NOCASE);
  key.key_length = 3;
  const KeyPart part{FT_STRING, 1, 0, 3};
  DuplicateReport report;
  ASSERT_EQ(build_key_files(src, "CUST.DAT", {key}, {part}, report), 0);
  close_file(src.handle);
  EXPECT_EQ(report_text(),
            "The Following record numbers are duplicates for:\r\nCUST.K01\r\n"
            "\r\nRECORD NUMBER: 1\r\nRECORD NUMBER: 2\r\n");
}

TEST_F(DuplicateReportTest, ReportThatCannotBeWrittenFailsTheBuild) {
  KeyRecordSource src = write_data_file("CUST.DAT", 1, groups_example());
  const KeyPart part{FT_BYTE, 1, 0, 1};
  struct Case {
    const char* what;
    uint64_t fail_open_at, fail_write_at;
  } cases[] = {{"cannot be created", 2, 0}, {"cannot be written", 0, 3}};
  // Each case makes exactly one call fail, either the report's creation or its write, and the
  // build must then return -1.
  for (const Case& c : cases) {
    FaultyHostIo faulty;
    faulty.fail_open_at = c.fail_open_at;    // 1 is the key file
    faulty.fail_write_at = c.fail_write_at;  // 1 leaf page, 2 header, 3 report
    DuplicateReport report;
    ScopedHostIo scope(faulty);
    EXPECT_EQ(build_key_files(src, "CUST.DAT", {byte_key(KEY_NOT_OPT)}, {part}, report), -1)
        << c.what;
  }
  close_file(src.handle);
}

TEST_F(DuplicateReportTest, DirectCallsWriteSectionsOnlyWhenTheKeyFileChanges) {
  DuplicateReport report;
  // Each call writes its fourth argument first when it is non-zero, then the third; 3, 0 adds only
  // 3. A header opens a new section only when the key file name changes, and 4294967295 is printed
  // in full as an unsigned number.
  ASSERT_EQ(report_duplicate(report, "CUST.K01", 2, 1), 0);
  ASSERT_EQ(report_duplicate(report, "CUST.K01", 3, 0), 0);
  ASSERT_EQ(report_duplicate(report, "CUST.K02", 4294967295u, 8), 0);
  ASSERT_EQ(close_duplicate_report(report), 0);
  EXPECT_EQ(report_text(),
            "The Following record numbers are duplicates for:\r\nCUST.K01\r\n"
            "\r\nRECORD NUMBER: 1\r\nRECORD NUMBER: 2\r\nRECORD NUMBER: 3\r\n"
            "\r\nThe Following record numbers are duplicates for:\r\nCUST.K02\r\n"
            "\r\nRECORD NUMBER: 8\r\nRECORD NUMBER: 4294967295\r\n");
}

}  // namespace
}  // namespace tvor
