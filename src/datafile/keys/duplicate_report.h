// The duplicate key report (".BLD"): the records of KEYs without DUP that share
// a key value, one DOS text file (CR LF lines) for the whole rebuild of a data
// file's keys, created when the first duplicate is met.
//
//   [CR LF]The Following record numbers are duplicates for:   one head per key file,
//   <key file name>                                           the empty line before
//                                                             all but the first
//   (empty line)                                              per group of equal keys,
//   RECORD NUMBER: <first member>                             written when its second
//   RECORD NUMBER: <second member>                            member is met
//   RECORD NUMBER: <each later member>
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/dos/file_services.h"
#include "runtime/dos/owned_file.h"

namespace tvor {

// The duplicate values (groups of records sharing a key value) listed under
// one key file.
struct DuplicateSection {
  std::string key_file;
  uint64_t values = 0;
};

// The report of one key rebuild. `duplicates_found` is what the session shows
// "Created Duplicate Keys" for.
struct DuplicateReport {
  OwnedFile file;
  std::string create_as;  // the name to create it under; empty: the key file's with ".BLD"
  std::string name;       // the report file's DOS name once created
  std::string section;    // key file whose section is open
  std::string pending;    // lines not yet written
  bool duplicates_found = false;
  bool failed = false;  // a write failed: the report is incomplete
  std::vector<DuplicateSection> sections;  // in the order of the report

  DuplicateReport() = default;
  ~DuplicateReport();
  DuplicateReport(const DuplicateReport&) = delete;
  DuplicateReport& operator=(const DuplicateReport&) = delete;
};

// Reports a record of a duplicate group in the key file `key_file_name`:
// `previous_record` is the group's first member when `record` is its second,
// 0 for every later member. Creates the report (the key file name with ".BLD",
// replacing any old one) on first use. 0, or -1 when the report cannot be
// created or written.
int report_duplicate(DuplicateReport& report, std::string_view key_file_name, uint32_t record,
                     uint32_t previous_record);

// Writes what is pending and closes the report; nothing happens when none was
// created. 0, or -1 when a write failed (now or earlier).
int close_duplicate_report(DuplicateReport& report);

}  // namespace tvor
