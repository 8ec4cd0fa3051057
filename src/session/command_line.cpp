// The command line: tokenising the tail and filling the six slots.
#include "session/command_line.h"

#include <cstdio>
#include <cstring>

#include "values/text_utils.h"

namespace tvor {
namespace {

// Only plain ASCII letters fold.
char fold(char c) {
  // Any byte above 0x60 has 0x20 taken off, e.g. 'v' (0x76) becomes 'V' (0x56), so switch letters
  // and key initials match SLOT_LETTERS in either case.
  return static_cast<unsigned char>(c) > 0x60 ? static_cast<char>(c - 0x20) : c;
}

// The P slot holds an owner ID and keeps up to 255 characters; every other slot keeps 78.
size_t slot_limit(int slot) {
  return slot == SLOT_P ? OWNER_ID_MAX : SLOT_VALUE_MAX;
}

std::string upper(std::string s) {
  upper_text(s.data(), s.size());
  return s;
}

// Clears the bytes of a text that held an owner ID before dropping it.
void wipe(std::string& s) {
  // Writing through a volatile pointer keeps the compiler from dropping the zero stores as dead
  // before clear().
  volatile char* p = s.data();
  for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
  s.clear();
}

}  // namespace

int tokenise_command_tail(std::string_view tail, std::vector<std::string>& arguments) {
  arguments.clear();
  std::string buf(tail);
  // Tabs and line ends become blanks here, so they separate arguments just as a blank does.
  for (char& c : buf)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  std::vector<size_t> starts;
  size_t i = 0;
  while (i < buf.size()) {
    char c = buf[i];
    if (c == '\0' || c == ' ') {
      buf[i++] = '\0';
      continue;
    }
    // The count is checked before each new argument, empty ones included, so the 19th returns -1
    // while trailing blanks never count.
    if (starts.size() == static_cast<size_t>(MAX_ARGUMENTS)) return -1;
    // A comma seen here either opens the tail or follows a comma that already ended an argument:
    // "S,,L" gives "S", "" and "L".
    if (c == ',') {
      starts.push_back(std::string::npos);  // an empty argument
      buf[i++] = '\0';
      continue;
    }
    starts.push_back(i);
    // A comma that ends an argument is taken as its terminator and adds no empty argument.
    while (i < buf.size() && buf[i] != '\0' && buf[i] != ' ' && buf[i] != ',') {
      if (buf[i] == '"') {
        // The opening quote is removed and the closing one becomes a blank that ends the argument:
        // X"A B"C yields "XA B" and "C".
        buf.erase(i, 1);
        size_t close = buf.find('"', i);
        if (close == std::string::npos) {
          // An unclosed quote keeps everything up to the end of the tail in this argument.
          i = buf.size();
        } else {
          buf[close] = ' ';
          i = close;
        }
      } else {
        ++i;
      }
    }
    if (i < buf.size()) buf[i++] = '\0';
  }
  for (size_t s : starts) {
    if (s == std::string::npos) {
      arguments.emplace_back();
      continue;
    }
    // The last argument may run to the end with no zero byte after it; npos then takes the rest.
    size_t e = buf.find('\0', s);
    arguments.push_back(buf.substr(s, e == std::string::npos ? std::string::npos : e - s));
  }
  // buf may hold an owner ID, so it is zeroed before it goes.
  wipe(buf);
  return 0;
}

int parse_command_tail(std::string_view tail, CommandSlots& slots) {
  std::vector<std::string> args;
  // The slots are cleared first, so a failed tokenise leaves all six empty instead of values from
  // an earlier call.
  for (auto& v : slots.value) wipe(v);
  if (tokenise_command_tail(tail, args) != 0) return -1;
  bool filled[SLOT_COUNT] = {};
  std::vector<bool> consumed(args.size(), false);

  // Switch pass: "/SV" marks slots as given with a single blank.
  for (size_t a = 0; a < args.size(); ++a) {
    if (args[a].empty() || args[a][0] != '/') continue;
    consumed[a] = true;
    for (size_t k = 1; k < args[a].size(); ++k) {
      // strchr also finds the terminator when asked for a zero byte; the second test drops that
      // match. Letters outside SLOT_LETTERS are skipped, but the whole argument stays consumed.
      const char* hit = std::strchr(SLOT_LETTERS, fold(args[a][k]));
      if (hit != nullptr && *hit != '\0') {
        int slot = static_cast<int>(hit - SLOT_LETTERS);
        slots.value[slot].assign(1, ' ');
        filled[slot] = true;
      }
    }
  }
  // Keyed pass: "O=NAME", "SOURCE=NAME".
  for (int slot = 0; slot < SLOT_COUNT; ++slot) {
    for (size_t a = 0; a < args.size(); ++a) {
      // Only the first character names the slot, so "S=X" and "SOURCE=X" both go to S; a later
      // argument for the same slot overwrites an earlier one.
      if (consumed[a] || args[a].empty() || fold(args[a][0]) != SLOT_LETTERS[slot]) continue;
      size_t eq = args[a].find('=');
      if (eq == std::string::npos) continue;
      std::string value = args[a].substr(eq + 1, slot_limit(slot));
      wipe(slots.value[slot]);
      // "O=" stores one blank so that the slot still counts as given.
      slots.value[slot] = value.empty() ? std::string(" ") : value;
      wipe(value);
      filled[slot] = true;
      consumed[a] = true;
    }
  }
  // Positional pass.
  int next = 0;
  for (size_t a = 0; a < args.size(); ++a) {
    if (consumed[a]) continue;
    while (next < SLOT_COUNT && filled[next]) ++next;
    // Once all six slots are filled, the remaining arguments are dropped.
    if (next == SLOT_COUNT) break;
    slots.value[next] = args[a].substr(0, slot_limit(next));
    filled[next] = true;
  }
  for (auto& a : args) wipe(a);
  return 0;
}

std::string command_tail_from_argv(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (i > 1) tail += ' ';
    // An empty argument is quoted too, so it tokenises back into an empty argument instead of
    // vanishing.
    bool quote = arg.empty() || arg.find_first_of(" \t") != std::string_view::npos;
    if (quote) tail += '"';
    tail += arg;
    if (quote) tail += '"';
  }
  return tail;
}

void wipe_from_argv(int argc, char** argv, std::string_view secret) {
  // With an empty secret, every position would match zero bytes and p would never advance.
  if (secret.empty()) return;
  for (int i = 1; i < argc; ++i) {
    char* arg = argv[i];
    size_t len = std::strlen(arg);
    // len is taken before any wiping, so zeroed bytes do not shorten the scan; p jumps past each
    // match, so matches never overlap.
    for (size_t p = 0; p + secret.size() <= len;) {
      if (std::memcmp(arg + p, secret.data(), secret.size()) == 0) {
        std::memset(arg + p, 0, secret.size());
        p += secret.size();
      } else {
        ++p;
      }
    }
  }
}

int take_over_slots(CommandSlots& slots, StartValues& start, std::string_view shell_source,
                    std::string_view env_owner_id) {
  auto& v = slots.value;
  // A "/S" switch leaves one blank, which counts as given here.
  if (!v[SLOT_S].empty()) {
    start.source = upper(v[SLOT_S].substr(0, SLOT_VALUE_MAX));
    start.source_from_command_line = true;
  } else {
    std::string s(shell_source.substr(0, SLOT_VALUE_MAX));
    start.source = upper(s);
  }
  if (!v[SLOT_L].empty()) {
    start.label = upper(v[SLOT_L].substr(0, LABEL_MAX));
    // An automatic run needs S from the command line as well; a shell source with L alone does not
    // start one.
    if (start.source_from_command_line) start.automatic_run = true;
  }
  if (!v[SLOT_I].empty()) {
    start.input = upper(v[SLOT_I].substr(0, SLOT_VALUE_MAX));
    start.input_from_command_line = true;
  }
  if (!v[SLOT_O].empty()) {
    start.output = upper(v[SLOT_O].substr(0, SLOT_VALUE_MAX));
    start.output_from_command_line = true;
  }
  if (!v[SLOT_P].empty()) {
    // The owner ID keeps its case, unlike the other slots, and the slot's copy is wiped at once.
    start.owner_id = v[SLOT_P].substr(0, OWNER_ID_MAX);
    wipe(v[SLOT_P]);
  } else if (!env_owner_id.empty()) {
    start.owner_id = std::string(env_owner_id.substr(0, OWNER_ID_MAX));
  }
  if (!v[SLOT_V].empty()) {
    // This returns before the batch flags are set, but the fields above are already filled.
    if (!start.automatic_run) return EXIT_BATCH_FAILED;
    start.silent_batch = true;
    start.run_through = true;
  }
  return 0;
}

bool is_version_query(const CommandSlots& slots) {
  // "!" must be the first character of S, whether given by position or as "S=!".
  return !slots.value[SLOT_S].empty() && slots.value[SLOT_S][0] == '!';
}

std::string version_line() {
  char line[128];
  std::snprintf(line, sizeof line, "%s - %s%s", "The TALVORA Voren", "Version 2.1 Release 2110",
                "\r\n");
  return line;
}

}  // namespace tvor
