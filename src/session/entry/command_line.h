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
// `positions`, when given: for each argument, the place in `tail` of each of
// its characters.
int tokenise_command_tail(std::string_view tail, std::vector<std::string>& arguments,
                          std::vector<std::vector<size_t>>* positions = nullptr);

// Fills the slots: switches ("/SV"), then keyed ("O=NAME", "SOURCE=X"), then
// positional arguments. 0, or -1 for too many arguments.
// `owner_positions`, when given: the places in `tail` of every character an
// argument gave to the P slot (a keyed one overwritten later, and the part
// past the 255 the slot keeps, included), and of the characters after the "/"
// of a switch that holds more than slot letters (a mistyped owner ID).
int parse_command_tail(std::string_view tail, CommandSlots& slots,
                       std::vector<size_t>* owner_positions = nullptr);

// Where a character of a command tail comes from: argv[element][offset], or
// element 0 for a blank or quote the joining added.
struct TailOrigin {
  int element = 0;
  size_t offset = 0;
};

// The DOS command tail of a host argument vector: argv[1..] joined by blanks,
// an argument holding a blank (or an empty one) put in double quotes so it
// stays one. Commas still separate, as they do on the DOS command line.
// `origins`, when given: one entry per character of the tail.
std::string command_tail_from_argv(int argc, char** argv,
                                   std::vector<TailOrigin>* origins = nullptr);

// Fills the slots from argv[1..] (the long options taken out) and overwrites,
// in argv's own bytes (the process's argument area, which the process list
// shows), every character that went into the P slot, so the owner ID is not
// left there; after too many arguments, when that cannot be told, every
// argument. 0, or -1 for too many arguments.
int parse_arguments(int argc, char** argv, CommandSlots& slots);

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
  // Added to the line a failed silent batch writes (an argument that looked
  // like a host path was taken for a switch).
  std::string failure_hint;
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
