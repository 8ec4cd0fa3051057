// tvdump: shows and checks a data file with its memo and key files.
//
//   tvdump [--json] [--header | --records=A[-B] | --verify] FILE.DAT
//   tvdump --version
//
// --verify lists every problem it finds (the first 100, then how many more)
// and notes files of the family that are not part of its layout (left by a
// restructure) and work files of a run that did not finish.
// Exit status: 0 shown or sound, 1 problems found, 2 bad usage or the file
// cannot be opened.
//
// The owner ID of a scrambled file comes from TVOR_OWNER_ID or, on a terminal,
// from a prompt that does not echo; it is never taken from the command line
// and never printed.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "datafile/family/family_leftovers.h"
#include "datafile/family/family_replacement.h"
#include "datafile/file_verify.h"
#include "datafile/format/data_file_open.h"
#include "datafile/format/owner_key.h"
#include "dump.h"
#include "platform/dos_namespace.h"
#include "platform/host_env.h"
#include "runtime/memory/far_pool.h"
#include "runtime/startup/startup.h"

namespace {

constexpr int EXIT_PROBLEMS = 1;
constexpr int EXIT_USAGE = 2;  // also: the file cannot be opened
constexpr size_t PROBLEM_LIMIT = 100;
constexpr const char* USAGE = "usage: tvdump [--json] [--header | --records=A[-B] | --verify] FILE.DAT\n";

std::string read_hidden_owner_id(const std::string& file_name) {
  if (!isatty(STDIN_FILENO)) return "";
  // The prompt goes to the terminal itself, so it shows while output is redirected.
  std::FILE* tty = std::fopen("/dev/tty", "w");
  std::FILE* prompt = tty ? tty : stderr;
  std::fprintf(prompt, "Owner ID for %s: ", file_name.c_str());
  std::fflush(prompt);
  termios saved{};
  bool restore = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (restore) {
    termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string id;
  int c;
  while ((c = std::fgetc(stdin)) != EOF && c != '\n' && id.size() < tvor::MAX_OWNER_ID_LENGTH)
    id += static_cast<char>(c);
  if (restore) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  std::fprintf(prompt, "\n");
  if (tty) std::fclose(tty);
  return id;
}

const char* status_text(int status) {
  switch (status) {
    case tvor::STATUS_NO_MEMORY: return "out of memory";
    case tvor::STATUS_CANNOT_OPEN: return "the data file cannot be opened";
    case tvor::STATUS_INVALID: return "not a valid data file (damaged header or descriptors, or shorter than its header claims)";
    case tvor::STATUS_BAD_PATH: return "not a valid DOS file name (8.3)";
    case tvor::STATUS_OLD_FORMAT: return "older data file format";
    case tvor::STATUS_LOCKED: return "the file is marked locked";
    case tvor::STATUS_OWNER_REQUIRED: return "the file has an owner ID: set TVOR_OWNER_ID or run on a terminal";
    case tvor::STATUS_OWNER_INVALID: return "invalid owner ID";
    case tvor::STATUS_NO_MEMO_FILE: return "the memo file cannot be opened";
    case tvor::STATUS_INVALID_MEMO: return "the memo file is not a memo file";
    case tvor::STATUS_LOG_FOUND: return "a transaction log file exists beside it";
    default: return "cannot be read";
  }
}

// Open failures that say the family is damaged count as problems found; the
// rest (no such file, no owner ID, a format this program does not read) mean
// the file could not be looked at.
int exit_for_status(int status) {
  switch (status) {
    case tvor::STATUS_INVALID:
    case tvor::STATUS_NO_MEMO_FILE:
    case tvor::STATUS_INVALID_MEMO:
    case tvor::STATUS_LOG_FOUND: return EXIT_PROBLEMS;
    default: return EXIT_USAGE;
  }
}

// Files beside a verified data file that belong to its family's past: key
// and memo files a restructure left because the new layout no longer uses
// them (kept on purpose), and work files of a run that did not finish.
// Notes only: the family itself may still be sound.
std::vector<std::string> family_notes(const tvor::FileControl& file) {
  std::vector<std::string> notes;
  std::string name = file.name;
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  const bool has_memo = (file.header.file_flags & tvor::FILE_MEMO) != 0;
  for (const std::string& left : tvor::family_members_left(name, tvor::key_descriptors(file), has_memo))
    notes.push_back(left + " is not part of this file's layout (left by a restructure)");
  for (const std::string& work : tvor::family_work_files_left(name))
    notes.push_back("work file " + work + " of an unfinished or failed run");
  // The family is whole (the old one); the new one's work files wait for the
  // next opening to delete them.
  if (tvor::inspect_family_replacement(name) == tvor::JournalState::uncommitted)
    notes.push_back("rename journal " + tvor::rename_journal_name(name) +
                    " of a set of files that was never put in place: the next opening deletes "
                    "its work files");
  return notes;
}

// "A-B" or "A", 1-based; false when it is not that.
bool parse_range(const std::string& text, uint32_t& first, uint32_t& last) {
  auto number = [](const std::string& t, uint32_t& out) {
    if (t.empty() || t.size() > 10 || t.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned long long v = std::stoull(t);
    if (v == 0 || v > UINT32_MAX) return false;
    out = static_cast<uint32_t>(v);
    return true;
  };
  const size_t dash = text.find('-');
  if (dash == std::string::npos) {
    if (!number(text, first)) return false;
    last = first;
    return true;
  }
  return number(text.substr(0, dash), first) && number(text.substr(dash + 1), last) && first <= last;
}

// The verdict of --verify: each problem on standard error, or one JSON
// document on standard output.
int print_verdict(const std::string& path, const tvor::FileControl* file, const tvor::VerifyReport& report,
                  const std::vector<std::string>& notes, bool json) {
  const uint32_t records = file ? file->header.record_count : 0;
  const uint32_t deleted = file ? file->header.deleted_count : 0;
  if (json) {
    std::string out = "{\"file\": " + tvor::json_text(path) + ", \"ok\": " + (report.ok() ? "true" : "false") +
                      ", \"records\": " + (file ? std::to_string(records) : "null") +
                      ", \"deleted\": " + (file ? std::to_string(deleted) : "null") + ", \"problems\": [";
    for (size_t i = 0; i < report.problems().size(); ++i) {
      const tvor::VerifyProblem& p = report.problems()[i];
      out += std::string(i ? ", " : "") + "{\"what\": " + tvor::json_text(p.what) +
             ", \"record\": " + (p.record ? std::to_string(p.record) : "null") +
             ", \"file\": " + tvor::json_text(p.file) + "}";
    }
    out += "], \"more\": " + std::to_string(report.left_out()) + ", \"notes\": [";
    for (size_t i = 0; i < notes.size(); ++i) out += (i ? ", " : "") + tvor::json_text(notes[i]);
    out += "]}\n";
    std::fputs(out.c_str(), stdout);
  } else {
    for (const std::string& note : notes) std::printf("note: %s\n", note.c_str());
    std::fflush(stdout);  // before the problems on standard error
    for (const tvor::VerifyProblem& p : report.problems()) {
      if (p.record)
        std::fprintf(stderr, "tvdump: %s: record %u: %s\n", p.file.c_str(), p.record, p.what.c_str());
      else
        std::fprintf(stderr, "tvdump: %s: %s\n", p.file.c_str(), p.what.c_str());
    }
    if (report.left_out())
      std::fprintf(stderr, "tvdump: ... and %llu more\n", static_cast<unsigned long long>(report.left_out()));
    if (report.ok())
      std::printf("%s: OK (%u records, %u deleted)\n", path.c_str(), records, deleted);
    else
      std::fprintf(stderr, "tvdump: %s: %llu problem%s found\n", path.c_str(),
                   static_cast<unsigned long long>(report.found()), report.found() == 1 ? "" : "s");
  }
  return std::fflush(stdout) == 0 && report.ok() ? 0 : EXIT_PROBLEMS;
}

}  // namespace

int main(int argc, char** argv) {
  // Out of the environment block at once, so the process does not show it.
  const auto env_id = tvor::take_secret_env("TVOR_OWNER_ID");
  bool json = false;
  bool verify = false;
  bool header_only = false;
  bool ranged = false;
  tvor::DumpRange range;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--json") json = true;
    else if (arg == "--verify") verify = true;
    else if (arg == "--header") header_only = true;
    else if (arg.rfind("--records=", 0) == 0) {
      if (!parse_range(arg.substr(10), range.first, range.last)) {
        std::fprintf(stderr, "tvdump: --records takes A-B or A (record numbers from 1, A not above B)\n");
        return EXIT_USAGE;
      }
      ranged = true;
    } else if (arg == "--version") {
      std::printf("tvdump %s\n", TVOR_VERSION_TEXT);
      return 0;
    } else if (arg == "--help" || arg == "-h") {
      std::printf("%s", USAGE);
      return 0;
    } else if (!arg.empty() && arg[0] == '-') {
      std::fprintf(stderr, "tvdump: unknown option %s\n", arg.c_str());
      return EXIT_USAGE;
    } else if (path.empty()) path = arg;
    else {
      std::fprintf(stderr, "tvdump: one file at a time\n");
      return EXIT_USAGE;
    }
  }
  if (path.empty()) {
    std::fprintf(stderr, "%s", USAGE);
    return EXIT_USAGE;
  }
  if (verify + header_only + ranged > 1) {
    std::fprintf(stderr, "tvdump: --header, --records and --verify do not go together\n");
    return EXIT_USAGE;
  }
  range.records = !header_only;
  // The file's folder becomes drive C: so that its family is found by DOS name.
  std::filesystem::path host(path);
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::absolute(host, ec).parent_path();
  tvor::init_drive_table(folder.string(), tvor::data_folder(), "");
  tvor::ensure_far_pool();
  // Key files are built through the national collation and upper-casing of
  // OPTIONS.CTL, so the check must read the same tables tvor reads.
  tvor::read_options_file();

  tvor::FileControl file;
  file.name = "C:\\" + host.filename().string();
  if (env_id) file.owner_id = *env_id;
  int status = tvor::open_data_file(file, tvor::OPEN_READ);
  if ((status == tvor::STATUS_OWNER_REQUIRED || status == tvor::STATUS_OWNER_INVALID) && !env_id && isatty(STDIN_FILENO)) {
    file.owner_id = read_hidden_owner_id(host.filename().string());
    status = tvor::open_data_file(file, tvor::OPEN_READ);
  }
  bool memo_missing = false;
  if (status == tvor::STATUS_NO_MEMO_FILE && !verify) {
    // The records are still worth showing: open the data file alone.
    if (env_id) file.owner_id = *env_id;
    file.handle.reset(tvor::open_file(file.name, tvor::OPEN_READ));
    if (file.handle.is_open()) status = tvor::read_header_and_descriptors(file);
    memo_missing = status == tvor::STATUS_GOOD;
    if (!memo_missing) status = tvor::STATUS_NO_MEMO_FILE;
  }
  if (status != tvor::STATUS_GOOD) {
    const int code = exit_for_status(status);
    if (verify && json && code == EXIT_PROBLEMS) {
      // The family was reached and found damaged: that is a verdict too.
      tvor::VerifyReport report;
      report.add(host.filename().string(), status_text(status));
      return print_verdict(path, nullptr, report, {}, true);
    }
    std::fprintf(stderr, "tvdump: %s: %s (status %d)\n", path.c_str(), status_text(status), status);
    return code;
  }
  std::string problem;
  if (verify) {
    tvor::VerifyReport report(PROBLEM_LIMIT);
    tvor::verify_family(file, report);
    return print_verdict(path, &file, report, family_notes(file), json);
  }
  if (!tvor::verify_header(file, problem)) {
    // Nothing past a damaged header can be shown: its memo text has no room.
    std::fprintf(stderr, "tvdump: %s: %s\n", path.c_str(), problem.c_str());
    return EXIT_PROBLEMS;
  }
  if (memo_missing) std::fprintf(stderr, "tvdump: %s: the memo file cannot be opened; memos are not shown\n", path.c_str());
  if (json) tvor::dump_json(file, range, stdout);
  else tvor::dump_text(file, range, stdout);
  return std::fflush(stdout) == 0 ? 0 : EXIT_PROBLEMS;
}
