/*
 * Takes the long options and the short help forms out of argv in one pass, moving the remaining
 * arguments to the front in their order. The first error is kept while the rest of the line is
 * still consumed, so every option leaves argv and unknown ones are wiped in place. Combinations
 * are checked only after the whole line has been seen. check_run_options is a second stage, run
 * once the slots decide whether the run is a silent batch.
 */
#include "session/entry/run_options.h"

#include <cstring>
#include <string_view>

#include "platform/secret_wipe.h"

namespace tvor {

namespace {

// The short forms of --help. "/?" is a switch by the slots' grammar, but '?'
// is no slot letter, so it could set nothing there: it asks for the usage.
bool is_short_help(std::string_view arg) {
  return arg == "-h" || arg == "-?" || arg == "/?";
}

constexpr unsigned MAX_JOBS = 256;

// A --jobs count: 1 to MAX_JOBS. 0 when the text is not one.
unsigned job_count(std::string_view text) {
  // At most three digits, so n cannot overflow. For example, "007" gives 7, "999" gives 999 > 256
  // and so 0, and "0" gives 0, which callers treat as no count.
  if (text.empty() || text.size() > 3 ||
      text.find_first_not_of("0123456789") != std::string_view::npos)
    return 0;
  unsigned n = 0;
  for (char c : text) n = n * 10 + static_cast<unsigned>(c - '0');
  return n <= MAX_JOBS ? n : 0;
}

// The message spells out MAX_JOBS; the two must change together.
constexpr const char* JOBS_ERROR = "--jobs needs a number from 1 to 256: --jobs N";

}  // namespace

int take_run_options(int& argc, char** argv, RunOptions& options, std::string& error) {
  error.clear();
  // kept is the next slot to write; argv[0] always stays.
  int kept = 1;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (options_ended) {
      argv[kept++] = argv[i];
      continue;
    }
    // The "--" itself is dropped, not kept.
    if (arg == "--") {  // what follows fills the slots, whatever it looks like
      options_ended = true;
      continue;
    }
    if (is_short_help(arg)) {
      options.help = true;
      continue;
    }
    // A lone "-", "/V" or "-x" stays for the slots; only the help forms among short arguments are
    // taken.
    if (arg.size() < 2 || arg.substr(0, 2) != "--") {
      argv[kept++] = argv[i];
      continue;
    }
    const std::string_view word = arg.substr(2);
    if (word == "plan") {
      options.plan = true;
    } else if (word == "json") {
      options.json = true;
    } else if (word == "progress") {
      options.progress = true;
    } else if (word == "help") {
      options.help = true;
    } else if (word == "version") {
      options.version = true;
    } else if (word == "labels") {
      options.labels = true;
    } else if (word == "all") {
      options.all = true;
    } else if (word == "create") {
      options.create = true;
    } else if (word == "jobs" || word.substr(0, 5) == "jobs=") {
      // "jobs=12" gives "12", while "jobs" and "jobs=" give an empty text, which job_count turns
      // into 0.
      std::string_view count = word.size() > 4 ? word.substr(5) : std::string_view{};
      // "--jobs N": the count is the next argument.
      if (word == "jobs" && i + 1 < argc && job_count(argv[i + 1]) != 0) count = argv[++i];
      options.jobs = job_count(count);
      // error.empty() here and below keeps the first error found on the line.
      if (options.jobs == 0 && error.empty()) error = JOBS_ERROR;
    } else if (word.substr(0, 7) == "report=") {
      options.report_file = std::string(word.substr(7));
      if (options.report_file.empty() && error.empty())
        error = "--report needs a file name: --report=FILE";
    } else if (word == "report") {
      if (error.empty()) error = "--report needs a file name: --report=FILE";
    } else if (word == "map" || word.substr(0, 4) == "map=") {
      // "--map NEW=OLD" takes the next argument as it is, "--" included.
      if (word == "map" && i + 1 < argc) {
        // The next argument is taken unchecked, even when it starts with "--" or is "--".
        options.map_values.emplace_back(argv[++i]);
      } else if (word == "map") {
        if (error.empty()) error = "--map needs an entry: --map NEW=OLD";
      } else {
        options.map_values.emplace_back(word.substr(4));
      }
    } else if (word.substr(0, 8) == "mapping=") {
      // A second --mapping= sets the error but still replaces the name, so the last one stands.
      if (!options.mapping_file.empty() && error.empty())
        error = "--mapping takes one file";
      options.mapping_file = std::string(word.substr(8));
      if (options.mapping_file.empty() && error.empty())
        error = "--mapping needs a file name: --mapping=FILE";
    } else if (word == "mapping") {
      if (error.empty()) error = "--mapping needs a file name: --mapping=FILE";
    } else if (word.substr(0, 7) == "backup=" || word == "backup") {
      // Both "backup" (6 characters) and "backup=" leave the folder empty and set the error;
      // --restore below works the same way.
      options.backup_folder = word.size() > 7 ? std::string(word.substr(7)) : std::string();
      if (options.backup_folder.empty() && error.empty())
        error = "--backup needs a folder: --backup=DIR";
    } else if (word.substr(0, 8) == "restore=" || word == "restore") {
      options.restore_folder = word.size() > 8 ? std::string(word.substr(8)) : std::string();
      if (options.restore_folder.empty() && error.empty())
        error = "--restore needs the backup folder: --restore=DIR";
    } else if (word == "force") {
      options.force = true;
    } else {
      // An owner ID may begin with "--" too (the fifth argument, typed
      // without the "--" that ends the options): the text of an unknown
      // option is never repeated, and it leaves the argument area at once,
      // so the process list does not show it either.
      if (error.empty()) error = "unknown option (see tvor --help)";
      // The argument is also not copied to kept, so it leaves argv as well as being wiped.
      wipe_secret(argv[i], std::strlen(argv[i]));
    }
  }
  // kept never exceeds the old argc, so argv[argc] is within the array, and the list stays
  // null-terminated.
  argc = kept;
  argv[argc] = nullptr;
  // Combination checks run only on a line that parsed cleanly, so a parse error is always the one
  // reported.
  if (!error.empty()) return -1;
  if (options.json && !options.plan) {
    error = "--json goes with --plan";
    return -1;
  }
  if (options.plan && !options.report_file.empty()) {
    error = "--report goes with a real run; --plan writes no file";
    return -1;
  }
  // With both "--create" and "--jobs 4" but no --all, the message names --create.
  if (!options.all && (options.create || options.jobs != 0)) {
    error = std::string(options.create ? "--create" : "--jobs") + " goes with --all";
    return -1;
  }
  if (options.all && !options.report_file.empty()) {
    error = "--report goes with a run of one file; --all --plan says what every file would do";
    return -1;
  }
  if (options.plan && !options.backup_folder.empty()) {
    error = "--backup goes with a real run; --plan changes no file";
    return -1;
  }
  if (options.force && options.restore_folder.empty()) {
    error = "--force goes with --restore=DIR";
    return -1;
  }
  // A restore stands alone: any batch-run option besides --force refuses it.
  if (!options.restore_folder.empty() &&
      (options.plan || options.json || options.progress || options.labels || options.all ||
       options.create || options.jobs != 0 || !options.report_file.empty() ||
       !options.backup_folder.empty())) {
    error = "--restore=DIR goes with no other option but --force";
    return -1;
  }
  return 0;
}

int check_run_options(const RunOptions& options, bool silent_batch, std::string& error) {
  // --plan, --all or a silent batch pass everything. Otherwise the first of --report, --progress
  // and --backup that is present, in that order, is reported.
  if (options.plan || options.all || silent_batch) return 0;
  if (!options.report_file.empty()) {
    error = "--report goes with a silent batch (/V)";
    return -1;
  }
  if (options.progress) {
    error = "--progress goes with a silent batch (/V)";
    return -1;
  }
  if (!options.backup_folder.empty()) {
    error = "--backup goes with a silent batch (/V)";
    return -1;
  }
  return 0;
}

}  // namespace tvor
