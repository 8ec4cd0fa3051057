// The program's entry: command line, version query, run mode, exit codes.
#include "session/program_entry.h"

#include "platform/host_env.h"
#include "runtime/file_services.h"

namespace tvor {
namespace {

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
    "Names are DOS names (C:\\DATA\\CUST.DAT); see README.md for the drive mapping.\n";

void wipe_text(std::string& s) {
  volatile char* p = s.data();
  for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
  s.clear();
}

}  // namespace

int program_main(int argc, char** argv) {
  if (argc == 2) {
    std::string_view only = argv[1];
    if (only == "--help") {
      write_text(1, USAGE_TEXT);
      return EXIT_NORMAL;
    }
    if (only == "--version") {
      write_text(1, version_line());
      return EXIT_NORMAL;
    }
  }
  std::string tail = command_tail_from_argv(argc, argv);
  CommandSlots slots;
  int parsed = parse_command_tail(tail, slots);
  wipe_text(tail);
  if (parsed != 0) {
    write_text(1, TOO_MANY_ARGUMENTS_TEXT);
    return EXIT_FATAL;
  }
  // The owner ID must not stay visible in the process list.
  const std::string& owner = slots.value[SLOT_P];
  if (owner.find_first_not_of(' ') != std::string::npos) wipe_from_argv(argc, argv, owner);

  if (is_version_query(slots)) {
    write_text(1, version_line());
    return EXIT_NORMAL;
  }
  StartValues start;
  std::string env_owner = host_env("TVOR_OWNER_ID").value_or("");
  int code = take_over_slots(slots, start, {}, env_owner);
  wipe_text(env_owner);
  if (code != 0) return code;
  return run_session(start);
}

}  // namespace tvor
