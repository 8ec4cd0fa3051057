/*
 * Writes the duplicate key report as CR LF text. Lines collect in pending and go to the file once
 * 64 KiB gather or when the report is closed. report_duplicate creates the file on first use and
 * starts a new head whenever the key file name changes. close_duplicate_report, also run by the
 * destructor, writes the rest and closes. After a failed write every call returns -1.
 */
#include "datafile/keys/duplicate_report.h"

#include "datafile/family/family_extensions.h"
#include "runtime/text/text_ops.h"
namespace tvor {
namespace {

constexpr size_t FLUSH_AT = 64 * 1024;

int flush_pending(DuplicateReport& report) {
  if (report.pending.empty() || report.failed) return report.failed ? -1 : 0;
  if (write_text(report.file.get(), report.pending) < 0) report.failed = true;
  // Cleared even after a failed write, so the buffer does not keep growing.
  report.pending.clear();
  return report.failed ? -1 : 0;
}

void add_record_line(std::string& out, uint32_t record) {
  out += "RECORD NUMBER: ";
  out += std::to_string(record);
  out += "\r\n";
}

}  // namespace

DuplicateReport::~DuplicateReport() {
  close_duplicate_report(*this);
}

int report_duplicate(DuplicateReport& report, std::string_view key_file_name, uint32_t record,
                     uint32_t previous_record) {
  if (report.failed) return -1;
  if (!report.file.is_open()) {
    report.section.clear();
    std::string name = family_name(key_file_name, ".BLD");
    if (!report.create_as.empty()) name = report.create_as;
    report.file.reset(create_file(name, 0));
    if (!report.file.is_open()) {
      report.failed = true;
      return -1;
    }
    report.name = name;
  }
  report.duplicates_found = true;
  // Consecutive duplicates under the same key file share one head.
  if (report.section != key_file_name) {
    if (!report.section.empty()) report.pending += "\r\n";  // not before the first
    report.pending += "The Following record numbers are duplicates for:\r\n";
    report.pending += key_file_name;
    report.pending += "\r\n";
    report.section = key_file_name;
    report.sections.push_back({std::string(key_file_name), 0});
  }
  // A nonzero previous record marks a new group: its empty line and first member go out before the
  // current record.
  if (previous_record != 0) {
    ++report.sections.back().values;
    report.pending += "\r\n";
    add_record_line(report.pending, previous_record);
  }
  add_record_line(report.pending, record);
  return report.pending.size() >= FLUSH_AT ? flush_pending(report) : 0;
}

int close_duplicate_report(DuplicateReport& report) {
  if (!report.file.is_open()) return report.failed ? -1 : 0;
  int result = flush_pending(report);
  if (result == 0 && flush_file(report.file.get()) != 0) result = -1;
  if (report.file.close() != 0) result = -1;
  // Cleared so that a report created afterwards starts its first head without the leading empty
  // line.
  report.section.clear();
  if (result != 0) report.failed = true;
  return result;
}

}  // namespace tvor
