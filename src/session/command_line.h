// The command line: six parameter slots named by the letters "SLIOPV",
// filled by switch, by key and by position, and the run mode they choose.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tvor {

constexpr const char SLOT_LETTERS[] = "SLIOPV";
enum Slot : int { SLOT_S = 0, SLOT_L, SLOT_I, SLOT_O, SLOT_P, SLOT_V, SLOT_COUNT };

constexpr size_t SLOT_VALUE_MAX = 78;  // characters kept in a slot
constexpr size_t OWNER_ID_MAX = 255;   // the P slot keeps up to this many
constexpr size_t LABEL_MAX = 16;
constexpr int MAX_ARGUMENTS = 18;  // the 19th stops the program

constexpr const char TOO_MANY_ARGUMENTS_TEXT[] = "\r\nToo many arguments on the command line!\r\n";

// Exit codes of the program.
constexpr int EXIT_NORMAL = 0;
constexpr int EXIT_BATCH_NO_MEMORY = 1;
constexpr int EXIT_BATCH_FAILED = 4;
constexpr int EXIT_FATAL = 255;

struct CommandSlots {
  std::array<std::string, SLOT_COUNT> value;  // "" when not given
};

// Splits a DOS command tail into arguments: control characters are blanks;
// blanks and commas separate (a comma at an argument's start gives an empty
// argument); double quotes keep blanks and commas and an unclosed quote runs
// to the end. 0, or -1 when there would be more than MAX_ARGUMENTS.
int tokenise_command_tail(std::string_view tail, std::vector<std::string>& arguments);

// Fills the slots: switches ("/SV"), then keyed ("O=NAME", "SOURCE=X"), then
// positional arguments. 0, or -1 for too many arguments.
int parse_command_tail(std::string_view tail, CommandSlots& slots);

// The DOS command tail of a host argument vector: argv[1..] joined by blanks,
// an argument holding a blank (or an empty one) put in double quotes so it
// stays one. Commas still separate, as they do on the DOS command line.
std::string command_tail_from_argv(int argc, char** argv);

// Overwrites every copy of `secret` in argv[1..] with zero bytes, so that the
// owner ID does not stay visible in the process list.
void wipe_from_argv(int argc, char** argv, std::string_view secret);

// What the slots hand to the session driver.
struct StartValues {
  std::string source;    // upper case, at most 78
  std::string label;     // upper case, at most 16
  std::string input;     // upper case, at most 78
  std::string output;    // upper case, at most 78
  std::string owner_id;  // case kept, at most 255
  bool source_from_command_line = false;
  bool input_from_command_line = false;
  bool output_from_command_line = false;
  bool automatic_run = false;
  bool silent_batch = false;
  bool run_through = false;
  std::string help_file = "TVOR.HLP";
};

// Takes the slots over into start values; the P slot is cleared.
// `shell_source`: the ShellBlock's source name when there is one (used when S
// is empty). `env_owner_id`: the owner ID to use when P is empty.
// 0, or EXIT_BATCH_FAILED when V is given without S and L.
int take_over_slots(CommandSlots& slots, StartValues& start, std::string_view shell_source = {},
                    std::string_view env_owner_id = {});

// True when the S slot asks for the version line ("!" first).
bool is_version_query(const CommandSlots& slots);

// "The TALVORA Voren - Version 2.1 Release 2110\r\n".
std::string version_line();

}  // namespace tvor
