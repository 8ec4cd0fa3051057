// The command line: tokenising the tail and filling the six slots.
#include "session/entry/command_line.h"

#include <cstdio>
#include <cstring>

#include "platform/secret_wipe.h"
#include "values/text_utils.h"

namespace tvor {
namespace {

// Only plain ASCII letters fold.
char fold(char c) {
  // Any byte above 0x60 loses 0x20, e.g. 'o' (0x6F) becomes 'O' (0x4F), so the slot letters match
  // in either case.
  return static_cast<unsigned char>(c) > 0x60 ? static_cast<char>(c - 0x20) : c;
}

size_t slot_limit(int slot) {
  // The P slot keeps up to 255 characters of an owner ID; the others keep 78.
  return slot == SLOT_P ? OWNER_ID_MAX : SLOT_VALUE_MAX;
}

std::string upper(std::string s) {
  upper_text(s.data(), s.size());
  return s;
}

}  // namespace

int tokenise_command_tail(std::string_view tail, std::vector<std::string>& arguments,
                          std::vector<std::vector<size_t>>* positions) {
  arguments.clear();
  if (positions != nullptr) positions->clear();
  std::string buf(tail);
  // Where each byte of `buf` stood in the tail, kept in step as quotes go.
  std::vector<size_t> origin(buf.size());
  // origin starts as the identity, origin[k] == k, before any quote is removed.
  for (size_t k = 0; k < origin.size(); ++k) origin[k] = k;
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
    // The count is checked before each new argument, empty ones included, so the 19th returns -1.
    if (starts.size() == static_cast<size_t>(MAX_ARGUMENTS)) return -1;
    if (c == ',') {
      starts.push_back(std::string::npos);  // an empty argument
      buf[i++] = '\0';
      continue;
    }
    starts.push_back(i);
    // A comma that ends an argument is eaten as its terminator; only a comma seen at an argument's
    // start gives an empty one.
    while (i < buf.size() && buf[i] != '\0' && buf[i] != ' ' && buf[i] != ',') {
      if (buf[i] == '"') {
        buf.erase(i, 1);
        // Erasing the opening quote's origin entry along with its byte keeps origin[k] equal to
        // the tail position of buf[k]; the closing quote only turns into a blank, so its entry
        // stays.
        origin.erase(origin.begin() + static_cast<std::ptrdiff_t>(i));
        size_t close = buf.find('"', i);
        if (close == std::string::npos) {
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
      if (positions != nullptr) positions->emplace_back();
      continue;
    }
    size_t e = buf.find('\0', s);
    // The last argument may reach the end with no zero byte; e is set to the end so that the text
    // and its positions use the same range.
    if (e == std::string::npos) e = buf.size();
    arguments.push_back(buf.substr(s, e - s));
    // Each argument gets the tail positions of its own characters, opening quote excluded; an
    // empty argument gets an empty list.
    if (positions != nullptr)
      positions->emplace_back(origin.begin() + static_cast<std::ptrdiff_t>(s),
                              origin.begin() + static_cast<std::ptrdiff_t>(e));
  }
  wipe_secret(buf);
  return 0;
}

int parse_command_tail(std::string_view tail, CommandSlots& slots,
                       std::vector<size_t>* owner_positions) {
  std::vector<std::string> args;
  std::vector<std::vector<size_t>> positions;
  for (auto& v : slots.value) wipe_secret(v);
  if (owner_positions != nullptr) owner_positions->clear();
  // Positions are collected only when owner_positions is wanted.
  if (tokenise_command_tail(tail, args, owner_positions != nullptr ? &positions : nullptr) != 0)
    return -1;
  // An argument that gives the P slot its value, from `from` on: all of it
  // counts as the owner ID, the part past what the slot keeps included.
  auto owner_given = [&](size_t a, size_t from) {
    // Without owner_positions, positions stays empty, so this early return keeps it from being
    // indexed.
    if (owner_positions == nullptr) return;
    // from indexes args[a], and positions[a] has one entry per character of args[a], so they stay
    // aligned; every character from there on counts, past the 255 kept included.
    owner_positions->insert(owner_positions->end(),
                            positions[a].begin() + static_cast<std::ptrdiff_t>(from),
                            positions[a].end());
  };
  bool filled[SLOT_COUNT] = {};
  std::vector<bool> consumed(args.size(), false);

  // Switch pass: "/SV" marks slots as given with a single blank.
  for (size_t a = 0; a < args.size(); ++a) {
    if (args[a].empty() || args[a][0] != '/') continue;
    consumed[a] = true;
    bool letters_only = true;
    for (size_t k = 1; k < args[a].size(); ++k) {
      const char* hit = std::strchr(SLOT_LETTERS, fold(args[a][k]));
      if (hit != nullptr && *hit != '\0') {
        int slot = static_cast<int>(hit - SLOT_LETTERS);
        slots.value[slot].assign(1, ' ');
        filled[slot] = true;
      } else {
        // For "/SX", S is filled, but X matches no slot, so the positions of both S and X are
        // recorded.
        letters_only = false;
      }
    }
    // "/" makes a switch of whatever follows, an owner ID typed in the fifth
    // place included: a switch that is more than slot letters goes as one.
    if (!letters_only) owner_given(a, 1);
  }
  // Keyed pass: "O=NAME", "SOURCE=NAME".
  for (int slot = 0; slot < SLOT_COUNT; ++slot) {
    for (size_t a = 0; a < args.size(); ++a) {
      if (consumed[a] || args[a].empty() || fold(args[a][0]) != SLOT_LETTERS[slot]) continue;
      size_t eq = args[a].find('=');
      if (eq == std::string::npos) continue;
      // Each keyed P argument is recorded before a later one may overwrite its value.
      if (slot == SLOT_P) owner_given(a, eq + 1);
      std::string value = args[a].substr(eq + 1, slot_limit(slot));
      wipe_secret(slots.value[slot]);
      slots.value[slot] = value.empty() ? std::string(" ") : value;
      wipe_secret(value);
      filled[slot] = true;
      consumed[a] = true;
    }
  }
  // Positional pass.
  int next = 0;
  for (size_t a = 0; a < args.size(); ++a) {
    if (consumed[a]) continue;
    while (next < SLOT_COUNT && filled[next]) ++next;
    if (next == SLOT_COUNT) break;
    // A positional owner ID is recorded from its first character.
    if (next == SLOT_P) owner_given(a, 0);
    slots.value[next] = args[a].substr(0, slot_limit(next));
    filled[next] = true;
  }
  for (auto& a : args) wipe_secret(a);
  return 0;
}

std::string command_tail_from_argv(int argc, char** argv, std::vector<TailOrigin>* origins) {
  std::string tail;
  if (origins != nullptr) origins->clear();
  auto add = [&](char c, TailOrigin from) {
    tail += c;
    if (origins != nullptr) origins->push_back(from);
  };
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Joining blanks and quotes get element 0, which parse_arguments skips.
    if (i > 1) add(' ', {});
    bool quote = arg.empty() || arg.find_first_of(" \t") != std::string_view::npos;
    if (quote) add('"', {});
    // There is one origin for each tail byte, so a tail position indexes origins directly.
    for (size_t k = 0; k < arg.size(); ++k) add(arg[k], {i, k});
    if (quote) add('"', {});
  }
  return tail;
}

int parse_arguments(int argc, char** argv, CommandSlots& slots) {
  std::vector<TailOrigin> origins;
  std::string tail = command_tail_from_argv(argc, argv, &origins);
  std::vector<size_t> owner_positions;
  const int parsed = parse_command_tail(tail, slots, &owner_positions);
  // The tail may hold the owner ID and is wiped as soon as it has been parsed.
  wipe_secret(tail);
  if (parsed != 0) {
    // Too many arguments to tell which one is the owner ID: none stays.
    for (int i = 1; i < argc; ++i) wipe_secret(argv[i], std::strlen(argv[i]));
    return parsed;
  }
  for (size_t position : owner_positions) {
    const TailOrigin& from = origins[position];
    // Only the bytes that fed the P slot are overwritten, one at a time in their own argv element;
    // the other bytes of that element stay.
    if (from.element > 0) wipe_secret(argv[from.element] + from.offset, 1);
  }
  return 0;
}

int take_over_slots(CommandSlots& slots, StartValues& start, std::string_view shell_source,
                    std::string_view env_owner_id) {
  auto& v = slots.value;
  if (!v[SLOT_S].empty()) {
    start.source = upper(v[SLOT_S].substr(0, SLOT_VALUE_MAX));
    start.source_from_command_line = true;
  } else {
    std::string s(shell_source.substr(0, SLOT_VALUE_MAX));
    start.source = upper(s);
  }
  if (!v[SLOT_L].empty()) {
    start.label = upper(v[SLOT_L].substr(0, LABEL_MAX));
    // L starts an automatic run only when S came from the command line.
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
    // The owner ID keeps its case, and the slot's copy is wiped right after.
    start.owner_id = v[SLOT_P].substr(0, OWNER_ID_MAX);
    wipe_secret(v[SLOT_P]);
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
  return !slots.value[SLOT_S].empty() && slots.value[SLOT_S][0] == '!';
}

std::string version_line() {
  char line[128];
  std::snprintf(line, sizeof line, "%s - %s%s", "The TALVORA Voren", "Version 2.1 Release 2110",
                "\r\n");
  return line;
}

}  // namespace tvor
