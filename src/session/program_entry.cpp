// The program's entry: command line, version query, run mode, exit codes.
#include "session/program_entry.h"

#include "platform/host_env.h"
#include "runtime/file_services.h"

namespace tvor {
namespace {

// Printed whole to standard output by --help, after which the program ends with EXIT_NORMAL before
// the command tail is looked at.
constexpr const char USAGE_TEXT[] =
    "usage: tvor [SOURCE [LABEL [INPUT [OUTPUT [OWNERID]]]]] [/V]\n"
    "       tvor [S=source] [L=label] [I=input] [O=output] [P=ownerid] [/V]\n"
    "       tvor !            print the version line\n"
    "       tvor --help | --version\n"
    "\n"
    "Restructures a TALVORA data file to the FILE declaration of LABEL in SOURCE.\n"
    "With SOURCE and LABEL the steps run automatically; /V runs them as a silent\n"
    "batch that ends with an exit code (0 done, 1 out of memory, 4 failed,\n"
    "5 failed while writing the new files).\n"
    "Names are DOS names (C:\\DATA\\CUST.DAT); see README.md for the drive mapping.\n"
    "\n"
    "Options (anywhere on the line; they need SOURCE and LABEL):\n"
    "  --plan           write nothing; read every record through the conversion and\n"
    "                   print what the restructure would do: per field the values\n"
    "                   that would change, dropped fields, memos, duplicate keys,\n"
    "                   space. Exit 0 when no value would change, 3 when some would.\n"
    "  --json           with --plan: the plan as one JSON document\n"
    "  --report=FILE    with /V: after a successful run write what it changed to\n"
    "                   FILE (a host path; JSON when FILE ends in .json)\n"
    "  --progress       with /V or --plan: progress on standard error\n";

// Why a batch (/V) or a plan cannot run: it needs SOURCE and LABEL.
std::string missing_source_or_label(const StartValues& start, bool plan) {
  // The message quotes back the switch the user gave; a plan says --plan even though it runs as a
  // silent batch.
  const std::string mode = plan ? "--plan" : "/V";
  // Without a source from the command line both are lacking; otherwise only the label is, and the
  // example line repeats the given source so the user can copy it.
  if (!start.source_from_command_line)
    return mode + " needs a source file and a label (tvor SOURCE LABEL " + mode + ")";
  return mode + " needs a label after the source file " + start.source + " (tvor " +
         start.source + " LABEL " + mode + ")";
}

// Stores go through a volatile pointer so they are not dropped as dead before clear(); used on
// strings that may carry the owner ID.
void wipe_text(std::string& s) {
  volatile char* p = s.data();
  for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
  s.clear();
}

}  // namespace

// The -- options are taken out of argv first, so the command tail built later never holds them,
// and --help and --version are answered before the tail is parsed.
int program_main(int argc, char** argv) {
  RunOptions options;
  std::string option_error;
  if (take_run_options(argc, argv, options, option_error) != 0) {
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
  // The tail may hold the owner ID, so it is wiped as soon as the slots are filled, whether
  // parsing succeeded or not.
  std::string tail = command_tail_from_argv(argc, argv);
  CommandSlots slots;
  int parsed = parse_command_tail(tail, slots);
  wipe_text(tail);
  // A failed parse is reported twice: the fixed text on standard output and the limit on standard
  // error.
  if (parsed != 0) {
    write_text(1, TOO_MANY_ARGUMENTS_TEXT);
    write_text(2, "tvor: too many arguments on the command line: at most " +
                      std::to_string(MAX_ARGUMENTS) + ", empty ones between commas included\n");
    return EXIT_FATAL;
  }
  // The owner ID must not stay visible in the process list.
  const std::string& owner = slots.value[SLOT_P];
  // Only a P slot with some non-blank character is wiped from argv; an all-blank one is left.
  if (owner.find_first_not_of(' ') != std::string::npos) wipe_from_argv(argc, argv, owner);

  // The "!" version query is known only after parsing, unlike --version.
  if (is_version_query(slots)) {
    write_text(1, version_line());
    return EXIT_NORMAL;
  }
  // A plan runs the steps of a silent batch, V given or not.
  if (options.plan && slots.value[SLOT_V].empty()) slots.value[SLOT_V] = " ";
  StartValues start;
  // The environment's owner ID is handed to take_over_slots beside the slots, and this copy is
  // wiped right after.
  std::string env_owner = host_env("TVOR_OWNER_ID").value_or("");
  int code = take_over_slots(slots, start, {}, env_owner);
  wipe_text(env_owner);
  // The code from take_over_slots is returned as the exit code unchanged.
  if (code != 0) {
    write_text(2, "tvor: " + missing_source_or_label(start, options.plan) + "\n");
    return code;
  }
  // This second check needs start.silent_batch, which exists only after the slots are taken over.
  if (check_run_options(options, start.silent_batch, option_error) != 0) {
    write_text(2, "tvor: " + option_error + "\n");
    return EXIT_FATAL;
  }
  return run_session(start, options);
}

}  // namespace tvor
