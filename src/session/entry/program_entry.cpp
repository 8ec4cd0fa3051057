// The program's entry: command line, version query, run mode, exit codes.
#include "session/entry/program_entry.h"

#include "platform/host_env.h"
#include "platform/secret_wipe.h"
#include "platform/signals.h"
#include "runtime/dos/file_services.h"
#include "session/entry/host_paths.h"

namespace tvor {
namespace {

constexpr const char USAGE_TEXT[] =
    "usage: tvor [SOURCE [LABEL [INPUT [OUTPUT [OWNERID]]]]] [/V]\n"
    "       tvor [S=source] [L=label] [I=input] [O=output] [P=ownerid] [/V]\n"
    "       tvor !            print the version line (also --version)\n"
    "       tvor --help       print this text (also -h, -? or /?)\n"
    "       tvor --restore=DIR [--force]\n"
    "\n"
    "Restructures a TALVORA data file to the FILE declaration of LABEL in SOURCE.\n"
    "With SOURCE and LABEL the steps run automatically; /V runs them as a silent\n"
    "batch that ends with an exit code (0 done, 1 out of memory, 4 failed,\n"
    "5 failed while writing the new files).\n"
    "Names are DOS names (C:\\DATA\\CUST.DAT); see tvor(1) for the drive mapping.\n"
    "The owner ID may come from TVOR_OWNER_ID instead of the command line.\n"
    "\n"
    "Options (anywhere on the line; they need SOURCE and LABEL):\n"
    "  --plan           write nothing; read every record through the conversion and\n"
    "                   print what the restructure would do: per field the values\n"
    "                   that would change, dropped fields, memos, duplicate keys,\n"
    "                   space. Exit 0 when no value would change, 3 when some would.\n"
    "  --json           with --plan: the plan as one JSON document\n"
    "  --report=FILE    with /V: after a successful run write what it changed to\n"
    "                   FILE (a host path; JSON when FILE ends in .json)\n"
    "  --progress       with /V or --plan: progress on standard error\n"
    "  --labels         with SOURCE alone: the FILE labels it declares, one per line\n"
    "  --map NEW=OLD    output field NEW takes the values of input field OLD (names\n"
    "                   as the mapping screen shows them, or #5 for field 5);\n"
    "                   NEW= makes NEW a new field; repeatable, also --map=NEW=OLD\n"
    "  --mapping=FILE   the same from FILE (a host path): one NEW = OLD per line,\n"
    "                   # comments, [LABEL] starts the lines of one FILE label;\n"
    "                   --map wins over the file\n"
    "  --all            with SOURCE alone: every FILE it declares, all or nothing:\n"
    "                   files up to date are left as they are, the others are\n"
    "                   restructured side by side and put in place together\n"
    "                   (with --plan: what each would do). Exit 4 when a file is\n"
    "                   refused (nothing written), 5 when writing failed.\n"
    "  --create         with --all: make the data files that do not exist yet\n"
    "  --jobs N         with --all: files written at once (default: usable cores)\n"
    "  --backup=DIR     with /V or --all: keep the old files (data, memo, key files,\n"
    "                   report) in the host folder DIR before they are replaced\n"
    "  --restore=DIR    put the files kept in DIR back, all or none (no other\n"
    "                   arguments); refused when they changed since, unless\n"
    "  --force          is given too\n"
    "  --               ends the options: what follows fills the slots as it is\n"
    "                   (an owner ID that starts with - or --)\n";

// Wipes a text that held an owner ID on every way out of a scope.
class WipedAtEnd {
 public:
  explicit WipedAtEnd(std::string& text) : text_(text) {}
  ~WipedAtEnd() { wipe_secret(text_); }
  WipedAtEnd(const WipedAtEnd&) = delete;
  WipedAtEnd& operator=(const WipedAtEnd&) = delete;

 private:
  std::string& text_;
};
// Why a batch (/V) or a plan cannot run: it needs SOURCE and LABEL.
std::string missing_source_or_label(const StartValues& start, bool plan) {
  const std::string mode = plan ? "--plan" : "/V";
  if (!start.source_from_command_line)
    return mode + " needs a source file and a label (tvor SOURCE LABEL " + mode + ")";
  return mode + " needs a label after the source file " + start.source + " (tvor " + start.source +
         " LABEL " + mode + ")";
}

}  // namespace

int program_main(int argc, char** argv) {
  // First of all the owner ID leaves what others can see of the process: the
  // argument area (the P slot's characters, and any unknown option, which may
  // be an owner ID too) and the environment block (TVOR_OWNER_ID). Nothing
  // is written before that, whatever the command line holds.
  // Only looked at here, before the argument area is wiped; nothing is
  // written before that either.
  const std::string hint = switch_hint(argc, argv);
  RunOptions options;
  std::string option_error;
  const int options_taken = take_run_options(argc, argv, options, option_error);
  CommandSlots slots;
  const int parsed = parse_arguments(argc, argv, slots);
  std::string env_owner = take_secret_env("TVOR_OWNER_ID").value_or("");
  WipedAtEnd env_owner_wiped(env_owner);
  ProgramOwnerIds label_owner_ids;
  label_owner_ids.by_label = take_secret_envs("TVOR_OWNER_ID_");
  WipedAtEnd slot_owner_wiped(slots.value[SLOT_P]);
  // From here on, a break ends with 255 and says so.
  install_break_signals();

  if (options_taken != 0) {
    write_text(2, "tvor: " + option_error + "\n");
    return EXIT_FATAL;
  }
  if (options.help) {
    write_text(1, USAGE_TEXT);
    return EXIT_NORMAL;
  }
  if (options.version) {
    write_text(1, version_line());
    return EXIT_NORMAL;
  }
  if (parsed != 0) {
    write_text(1, TOO_MANY_ARGUMENTS_TEXT);
    write_text(2, "tvor: too many arguments on the command line: at most " +
                      std::to_string(MAX_ARGUMENTS) + ", empty ones between commas included\n");
    return EXIT_FATAL;
  }
  if (is_version_query(slots)) {
    write_text(1, version_line());
    return EXIT_NORMAL;
  }
  if (!options.restore_folder.empty()) {
    for (const std::string& value : slots.value)
      if (!value.empty()) {
        write_text(2,
                   "tvor: --restore=DIR takes no source, label or file names: the backup's "
                   "manifest names the files\n");
        return EXIT_FATAL;
      }
    return run_restore(options);
  }
  std::string path_error;
  if (map_host_paths(slots, path_error) != 0) {
    write_text(2, "tvor: " + path_error + "\n");
    return EXIT_BATCH_FAILED;
  }
  if (options.labels) return run_label_listing(slots.value[SLOT_S]);
  if (options.all) {
    // Every FILE of the source: the labels and names come from it.
    if (slots.value[SLOT_S].empty() || !slots.value[SLOT_L].empty() ||
        !slots.value[SLOT_I].empty() || !slots.value[SLOT_O].empty()) {
      write_text(2, std::string("tvor: --all takes every FILE of a source and the names it "
                                "declares: tvor SOURCE --all (an owner ID as P=ID)") +
                        (hint.empty() ? "" : " (" + hint + ")") + "\n");
      return EXIT_BATCH_FAILED;
    }
    // A --map entry names fields of one file; the files of a program take
    // theirs from a mapping file, one [LABEL] section each.
    if (!options.map_values.empty()) {
      write_text(2, "tvor: --map names the fields of one file; with --all give the entries in a "
                    "mapping file, under [LABEL] (--mapping=FILE)\n");
      return EXIT_BATCH_FAILED;
    }
    if (options.has_mapping() &&
        take_mapping_request(options.map_values, options.mapping_file, options.mapping) != 0) {
      write_text(2, "tvor: " + options.mapping.problem_why + "\n");
      return EXIT_BATCH_FAILED;
    }
    slots.value[SLOT_V].clear();
    StartValues start;
    WipedAtEnd start_owner_wiped(start.owner_id);
    take_over_slots(slots, start, {}, env_owner);
    wipe_secret(env_owner);
    return run_all_files(start, options, label_owner_ids);
  }
  // A plan runs the steps of a silent batch, V given or not.
  if (options.plan && slots.value[SLOT_V].empty()) slots.value[SLOT_V] = " ";
  StartValues start;
  WipedAtEnd start_owner_wiped(start.owner_id);
  int code = take_over_slots(slots, start, {}, env_owner);
  wipe_secret(env_owner);
  if (code != 0) {
    write_text(2, "tvor: " + missing_source_or_label(start, options.plan) +
                      (hint.empty() ? "" : " (" + hint + ")") + "\n");
    return code;
  }
  if (check_run_options(options, start.silent_batch, option_error) != 0) {
    write_text(2, "tvor: " + option_error + "\n");
    return EXIT_FATAL;
  }
  // The mapping entries are read before anything else is: a batch refuses a
  // malformed one at once; on the screen the mapping step shows it.
  if (options.has_mapping() &&
      take_mapping_request(options.map_values, options.mapping_file, options.mapping) != 0 &&
      start.silent_batch) {
    write_text(2, "tvor: " + options.mapping.problem_why + "\n");
    return EXIT_BATCH_FAILED;
  }
  start.failure_hint = hint;
  return run_session(start, options);
}

}  // namespace tvor
