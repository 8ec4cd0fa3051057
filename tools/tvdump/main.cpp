// tvdump: shows and checks a data file with its memo and key files.
//
//   tvdump [--json] [--verify] FILE.DAT
//
// --verify also notes files of the family that are not part of its layout
// (left by a restructure) and work files of a run that did not finish.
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

#include "datafile/data_file_open.h"
#include "datafile/family_leftovers.h"
#include "datafile/file_verify.h"
#include "datafile/owner_key.h"
#include "dump.h"
#include "platform/dos_namespace.h"
#include "platform/host_env.h"
#include "runtime/far_pool.h"
#include "runtime/startup.h"

namespace {

constexpr int EXIT_USAGE = 2;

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

// Files beside a verified data file that belong to its family's past: key
// and memo files a restructure left because the new layout no longer uses
// them (kept on purpose), and work files of a run that did not finish.
// Notes only: the family itself may still be sound.
void print_family_notes(const tvor::FileControl& file) {
  std::string name = file.name;
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  const bool has_memo = (file.header.file_flags & tvor::FILE_MEMO) != 0;
  for (const std::string& left : tvor::family_members_left(name, tvor::key_descriptors(file), has_memo))
    std::printf("note: %s is not part of this file's layout (left by a restructure)\n", left.c_str());
  for (const std::string& work : tvor::family_work_files_left(name))
    std::printf("note: work file %s of an unfinished or failed run\n", work.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  // Out of the environment block at once, so the process does not show it.
  const auto env_id = tvor::take_secret_env("TVOR_OWNER_ID");
  bool json = false;
  bool verify = false;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--json") json = true;
    else if (arg == "--verify") verify = true;
    else if (arg == "--help" || arg == "-h") {
      std::printf("usage: tvdump [--json] [--verify] FILE.DAT\n");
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
    std::fprintf(stderr, "usage: tvdump [--json] [--verify] FILE.DAT\n");
    return EXIT_USAGE;
  }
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
    std::fprintf(stderr, "tvdump: %s: %s (status %d)\n", path.c_str(), status_text(status), status);
    return 1;
  }
  std::string problem;
  if (!tvor::verify_header(file, problem)) {
    // Nothing past a damaged header can be shown: its memo text has no room.
    std::fprintf(stderr, "tvdump: %s: %s\n", path.c_str(), problem.c_str());
    return 1;
  }
  if (verify) {
    print_family_notes(file);
    std::fflush(stdout);  // before a problem on standard error
    if (!tvor::verify_records(file, problem) || !tvor::verify_memos(file, problem) ||
        !tvor::verify_key_files(file, problem)) {
      std::fprintf(stderr, "tvdump: %s: %s\n", path.c_str(), problem.c_str());
      return 1;
    }
    std::printf("%s: OK (%u records, %u deleted)\n", path.c_str(), file.header.record_count,
                file.header.deleted_count);
    return 0;
  }
  if (memo_missing) std::fprintf(stderr, "tvdump: %s: the memo file cannot be opened; memos are not shown\n", path.c_str());
  if (json) tvor::dump_json(file, stdout);
  else tvor::dump_text(file, stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
