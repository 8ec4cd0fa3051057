// Structural checks of an open data file, its memo file and its key files,
// for tvdump --verify and for tests. The checks go on past a problem and
// collect every one they find into a VerifyReport; a damage that leaves the
// rest of a file unreadable (a wrong file size, a key file header that does
// not fit its key) ends the checks of that file only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datafile/format/file_control.h"

namespace tvor {

struct VerifyProblem {
  std::string file;  // the family member it is in: "CUST.DAT", "CUST.K01", ...
  std::string what;
  uint32_t record = 0;  // the record it concerns, 0 when none
};

// The problems found: the first `limit` kept in the order found, the rest
// only counted.
class VerifyReport {
 public:
  explicit VerifyReport(size_t limit = 100) : limit_(limit) {}
  void add(const std::string& file, std::string what, uint32_t record = 0);
  const std::vector<VerifyProblem>& problems() const { return problems_; }
  uint64_t found() const { return found_; }
  uint64_t left_out() const { return found_ - problems_.size(); }
  bool ok() const { return found_ == 0; }

 private:
  size_t limit_;
  std::vector<VerifyProblem> problems_;
  uint64_t found_ = 0;
};

// Header fields that later reads rely on: a file with memos (FILE_MEMO) has
// room for memo text (memo_size > 0).
bool verify_header(const FileControl& file, std::string& problem);

// Everything below, in order: records, memos, key files.
void verify_family(const FileControl& file, VerifyReport& report);

// The header (verify_header), no rename journal waiting (a damaged one named
// as such), data_offset against the descriptor area, the file size against
// the record count, each record's status byte, the deleted chain (links,
// loops, count) and the live-record bounds.
void check_records(const FileControl& file, VerifyReport& report);

// Every live record's memo chain: blocks inside the file, no loops, no block
// shared between chains, free chain sound, no unfinished replacement of the
// memo file. Nothing to check when the file has no memos.
void check_memos(const FileControl& file, VerifyReport& report);

// Every KEY's key file (NAME.Knn) against the records: header, levels, page
// links and parents, entries in key order, and exactly the live records'
// entries (OPT keys leave out null ones). INDEX declarations have no file.
// The file is read front to back in large blocks; each leaf entry is checked
// against the key value built from its record in one pass over the records.
void check_key_files(const FileControl& file, VerifyReport& report);

// The same checks for callers that need only a verdict: true when there is no
// problem, else false with the first one found ("FILE: record N: what").
bool verify_records(const FileControl& file, std::string& problem);
bool verify_memos(const FileControl& file, std::string& problem);
bool verify_key_files(const FileControl& file, std::string& problem);

}  // namespace tvor
