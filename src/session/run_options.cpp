/*
 * Takes the -- options out of the command line and checks them in two passes. take_run_options
 * removes every -- word from argv, keeping the other arguments in order, and refuses unknown words
 * and the combinations it can judge alone. check_run_options is called once the slots show whether
 * the run is a silent batch, and refuses --report and --progress outside /V or --plan.
 */
#include "session/run_options.h"

#include <string_view>

namespace tvor {

int take_run_options(int& argc, char** argv, RunOptions& options, std::string& error) {
  // argv[0] always stays; each argument that is not an option is moved down to the next kept
  // place.
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Words shorter than two characters or not starting with "--" stay, such as "/V" or a lone
    // "-".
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
    } else if (word.substr(0, 7) == "report=") {
      options.report_file = std::string(word.substr(7));
      if (options.report_file.empty()) {
        error = "--report needs a file name: --report=FILE";
        return -1;
      }
    } else if (word == "report") {
      error = "--report needs a file name: --report=FILE";
      return -1;
    } else {
      error = "unknown option " + std::string(arg) + " (see tvor --help)";
      return -1;
    }
  }
  argc = kept;
  // The shortened list is ended by a null pointer, as argv is.
  argv[argc] = nullptr;
  // Checked after the whole loop, so the order of options does not matter: "--json --plan" is
  // accepted.
  if (options.json && !options.plan) {
    error = "--json goes with --plan";
    return -1;
  }
  if (options.plan && !options.report_file.empty()) {
    error = "--report goes with a real run; --plan writes no file";
    return -1;
  }
  return 0;
}

int check_run_options(const RunOptions& options, bool silent_batch, std::string& error) {
  // A plan or a silent batch allows both; --report with --plan was already refused in
  // take_run_options.
  if (options.plan || silent_batch) return 0;
  if (!options.report_file.empty()) {
    error = "--report goes with a silent batch (/V)";
    return -1;
  }
  if (options.progress) {
    error = "--progress goes with a silent batch (/V)";
    return -1;
  }
  return 0;
}

}  // namespace tvor
