// The long options: taken out of the command line wherever they stand, the
// rest left in order for the slots; unknown words and combinations that
// cannot work refused.
#include "session/entry/run_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tvor {
namespace {

// One command line to try. result is 0 when accepted and -1 when refused, left is the arguments
// after the program name once the options are taken out, and the rest are the options expected on
// acceptance.
struct Case {
  std::vector<std::string> args;
  int result;
  std::vector<std::string> left;  // the arguments left for the slots
  bool plan, json, progress;
  std::string report;
};

TEST(RunOptions, TakenOutWhereverTheyStand) {
  // Only words beginning "--" are options, so "-x" and "O=--A" stay, and a misspelled one is
  // refused. The first "--" is taken out and ends the options; everything after it, a second "--"
  // too, is left. --report needs a value after "=". --json is refused together with "/V", and
  // --plan together with --report.
  const Case cases[] = {
      {{"CUST", "CUSTOMERS", "/V"}, 0, {"CUST", "CUSTOMERS", "/V"}, false, false, false, ""},
      {{"--plan", "CUST", "CUSTOMERS"}, 0, {"CUST", "CUSTOMERS"}, true, false, false, ""},
      {{"CUST", "--json", "CUSTOMERS", "--plan"}, 0, {"CUST", "CUSTOMERS"}, true, true, false, ""},
      {{"CUST", "CUSTOMERS", "/V", "--report=out.json", "--progress"},
       0,
       {"CUST", "CUSTOMERS", "/V"},
       false,
       false,
       true,
       "out.json"},
      {{"CUST", "-x", "O=--A"}, 0, {"CUST", "-x", "O=--A"}, false, false, false, ""},
      {{"CUST", "--plna"}, -1, {}, false, false, false, ""},
      {{"--"}, 0, {}, false, false, false, ""},
      {{"--plan", "--", "--json", "A"}, 0, {"--json", "A"}, true, false, false, ""},
      {{"A", "--", "--", "B"}, 0, {"A", "--", "B"}, false, false, false, ""},
      {{"--report"}, -1, {}, false, false, false, ""},
      {{"--report="}, -1, {}, false, false, false, ""},
      {{"--json", "A", "B", "/V"}, -1, {}, false, false, false, ""},
      {{"--plan", "--report=x", "A", "B"}, -1, {}, false, false, false, ""},
  };
  for (const Case& c : cases) {
    // The arguments are built as main receives them: the program name first and a null pointer
    // after the last. take_run_options shrinks argc and moves the kept pointers down in place.
    std::vector<std::string> storage = {"tvor"};
    storage.insert(storage.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    // data() gives a writable char*, which the function may overwrite.
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(storage.size());
    RunOptions options;
    std::string error;
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    ASSERT_EQ(take_run_options(argc, argv.data(), options, error), c.result);
    if (c.result != 0) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    // Read up to the new argc, so only the kept arguments are compared.
    std::vector<std::string> left(argv.begin() + 1, argv.begin() + argc);
    EXPECT_EQ(left, c.left);
    // After removal the array still ends with a null pointer at argv[argc].
    EXPECT_EQ(argv[static_cast<size_t>(argc)], nullptr);
    EXPECT_EQ(options.plan, c.plan);
    EXPECT_EQ(options.json, c.json);
    EXPECT_EQ(options.progress, c.progress);
    EXPECT_EQ(options.report_file, c.report);
  }
}

// An unknown option may be an owner ID: its message names none, and every one
// of them is overwritten in the argument area, not only the first.
TEST(RunOptions, UnknownOptionsAreNeitherNamedNorLeft) {
  // The strings own the argument bytes, so they can be read back after take_run_options has
  // written over them.
  std::string a0 = "tvor", a1 = "--Zq7Secret", a2 = "CUST", a3 = "--plna";
  char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
  int argc = 4;
  RunOptions options;
  std::string error;
  EXPECT_EQ(take_run_options(argc, argv, options, error), -1);
  // The message names no option.
  EXPECT_EQ(error, "unknown option (see tvor --help)");
  // Each unknown option is overwritten with zero bytes over its whole length, the second as well
  // as the first; the plain argument between them is left as it was.
  EXPECT_EQ(a1, std::string(a1.size(), '\0'));
  EXPECT_EQ(a3, std::string(a3.size(), '\0'));
  EXPECT_EQ(a2, "CUST");
}

// --map takes the next argument as it is (or its value after "="), in order;
// --mapping takes one file.
TEST(RunOptions, MappingEntriesAndFile) {
  struct MapCase {
    std::vector<std::string> args;
    int result;
    std::vector<std::string> left;
    std::vector<std::string> maps;
    std::string file;
  };
  // --map takes the next argument even when it is "--", or everything after the first "=" as in
  // "--map=NOTE=", and the values stay in order. A --map with nothing after it, a --mapping
  // without a value, and a second --mapping are refused.
  const MapCase cases[] = {
      {{"CUST", "--map", "TOWN=CITY", "CUSTOMERS", "--map=NOTE=", "/V"},
       0,
       {"CUST", "CUSTOMERS", "/V"},
       {"TOWN=CITY", "NOTE="},
       ""},
      {{"--map", "--", "A"}, 0, {"A"}, {"--"}, ""},
      {{"--map", "TOWN = CITY", "--mapping=p.map", "A"}, 0, {"A"}, {"TOWN = CITY"}, "p.map"},
      {{"A", "--map"}, -1, {}, {}, ""},
      {{"--mapping"}, -1, {}, {}, ""},
      {{"--mapping="}, -1, {}, {}, ""},
      {{"--mapping=a.map", "--mapping=b.map"}, -1, {}, {}, ""},
  };
  for (const MapCase& c : cases) {
    std::vector<std::string> storage = {"tvor"};
    storage.insert(storage.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(storage.size());
    RunOptions options;
    std::string error;
    // Names the case by its first and last argument.
    SCOPED_TRACE(storage.size() > 1 ? storage[1] + " " + storage.back() : "");
    ASSERT_EQ(take_run_options(argc, argv.data(), options, error), c.result) << error;
    if (c.result != 0) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(std::vector<std::string>(argv.begin() + 1, argv.begin() + argc), c.left);
    EXPECT_EQ(options.map_values, c.maps);
    EXPECT_EQ(options.mapping_file, c.file);
    // Every accepted case here has a --map or a --mapping.
    EXPECT_TRUE(options.has_mapping());
  }
}

// The second argument of check_run_options says whether the run is a silent batch. A report file
// is refused without one, and progress is refused without one unless a plan is asked for.
TEST(RunOptions, ReportAndProgressNeedASilentBatch) {
  std::string error;
  RunOptions report;
  report.report_file = "r.txt";
  EXPECT_EQ(check_run_options(report, false, error), -1);
  EXPECT_EQ(check_run_options(report, true, error), 0);
  RunOptions progress;
  progress.progress = true;
  EXPECT_EQ(check_run_options(progress, false, error), -1);
  progress.plan = true;
  EXPECT_EQ(check_run_options(progress, false, error), 0);
}

// Folder values are kept as given, blanks and ".." included. --force is accepted with --restore
// and refused without it, and --backup is refused with --plan. --restore is refused together with
// --backup or --progress.
TEST(RunOptions, BackupAndRestore) {
  struct Row {
    std::vector<std::string> args;
    int result;
    std::string backup, restore;
    bool force;
  } rows[] = {
      {{"CUST", "CUSTOMERS", "/V", "--backup=../keep it"}, 0, "../keep it", "", false},
      {{"--restore=/srv/bk", "--force"}, 0, "", "/srv/bk", true},
      {{"--restore=bk"}, 0, "", "bk", false},
      {{"--backup"}, -1, "", "", false},
      {{"--backup="}, -1, "", "", false},
      {{"--restore="}, -1, "", "", false},
      {{"--force", "CUST", "CUSTOMERS", "/V"}, -1, "", "", false},
      {{"--plan", "--backup=bk", "A", "B"}, -1, "", "", false},
      {{"--restore=bk", "--backup=bk2"}, -1, "", "", false},
      {{"--restore=bk", "--progress"}, -1, "", "", false},
  };
  for (const Row& r : rows) {
    std::vector<std::string> storage = {"tvor"};
    storage.insert(storage.end(), r.args.begin(), r.args.end());
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(storage.size());
    RunOptions options;
    std::string error;
    SCOPED_TRACE(r.args.front());
    ASSERT_EQ(take_run_options(argc, argv.data(), options, error), r.result) << error;
    if (r.result != 0) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(options.backup_folder, r.backup);
    EXPECT_EQ(options.restore_folder, r.restore);
    EXPECT_EQ(options.force, r.force);
  }
  // A backup is taken at a silent batch's cut-over only.
  RunOptions backup;
  backup.backup_folder = "bk";
  std::string error;
  // Outside a silent batch --backup is refused with this fixed message.
  EXPECT_EQ(check_run_options(backup, false, error), -1);
  EXPECT_EQ(error, "--backup goes with a silent batch (/V)");
  EXPECT_EQ(check_run_options(backup, true, error), 0);
}

}  // namespace
}  // namespace tvor
