/*
 * Turns --map values and a mapping file into a MappingRequest, resolves the textual entries to
 * 1-based field numbers on the output and input layouts, applies them to a FixedList mapping, and
 * writes a mapping back as a section. A name is looked up first as the full field name, then as
 * the displayed name, then in upper case; "#N" selects a field by position.
 * resolve_mapping_entries keeps, for each output field, the entry of greatest strength, and its
 * ResolvedEntry list is what apply_mapping_entries consumes. Each refusal carries a message-line
 * text cut to 50 characters and a longer line for standard error.
 */
#include "session/mapping/mapping_entries.h"

#include <charconv>
#include <cstring>

#include "datafile/convert/field_mapping.h"
#include "platform/ascii_case.h"
#include "platform/host_text_file.h"
#include "runtime/dos/file_services.h"
#include "runtime/text/text_ops.h"
#include "session/steps/field_mapping_auto.h"

namespace tvor {
namespace {

// The message line has 50 columns.
constexpr size_t SCREEN_TEXT_MAX = 50;

// Only trims the length: a 62-character message keeps its first 50 characters.
std::string for_screen(std::string text) {
  if (text.size() > SCREEN_TEXT_MAX) text.resize(SCREEN_TEXT_MAX);
  return text;
}

std::string full_name(const FieldDescriptor& field) {
  return fixed_text(field.name, sizeof field.name);
}

// "#5": 5; 0 for anything else.
unsigned field_number(std::string_view name) {
  // A length of 2 to 7 allows "#" followed by 1 to 6 characters. "#12" gives 12, while "#", "#12x"
  // and "#+3" give 0, because from_chars accepts no sign for an unsigned value.
  if (name.size() < 2 || name.size() > 7 || name[0] != '#') return 0;
  unsigned number = 0;
  const auto [end, error] = std::from_chars(name.data() + 1, name.data() + name.size(), number);
  // The digits must reach the end of the name; a partial parse counts as no number.
  return error == std::errc() && end == name.data() + name.size() ? number : 0;
}

// Two separate passes, so a full-name match on any field wins over a displayed-name match on an
// earlier field. The result is the 1-based position.
unsigned find_exact(std::string_view name, const MappingSide& side) {
  const std::vector<FieldDescriptor>& fields = *side.fields;
  for (size_t j = 0; j < fields.size(); ++j)
    if (full_name(fields[j]) == name) return static_cast<unsigned>(j + 1);
  for (size_t j = 0; j < fields.size(); ++j) {
    const std::string shown = displayed_field_name(fields[j], *side.header);
    // Empty displayed names are skipped, so an empty name never matches one.
    if (!shown.empty() && shown == name) return static_cast<unsigned>(j + 1);
  }
  return 0;
}

// Where an entry was given, for standard error and for the message line.
std::string where(const MappingEntryText& e, const std::string& mapping_file) {
  // Command-line entries are identified by the exact text given; file entries by the file path and
  // line number.
  if (e.origin == MappingOrigin::command_line) return "--map " + e.given;
  return "mapping file " + mapping_file + " line " + std::to_string(e.line);
}
std::string where_short(const MappingEntryText& e) {
  if (e.origin == MappingOrigin::command_line) return "--map " + e.given;
  return "mapping line " + std::to_string(e.line);
}

// "#9 (the new layout has 5 fields)" for a number past the last field.
std::string missing_name(const std::string& name, size_t count) {
  // Only "#" names get the field count added: "#9" against 5 fields gives "#9 (5 fields)", and a
  // count of 1 uses the singular "field".
  if (name.empty() || name[0] != '#') return name;
  return name + " (" + std::to_string(count) + (count == 1 ? " field)" : " fields)");
}

}  // namespace

std::vector<MappingEntryText> MappingRequest::entries_for(std::string_view label) const {
  // File entries come first (unsectioned, then the label's section) and command-line entries last.
  // Resolution decides by strength, so this order only decides which of two clashing entries is
  // reported as the later one.
  std::vector<MappingEntryText> entries = file.entries_for(label);
  entries.insert(entries.end(), command_line.begin(), command_line.end());
  return entries;
}

int take_mapping_request(const std::vector<std::string>& map_values, const std::string& file_path,
                         MappingRequest& request) {
  // The request is reset, so a refusal or early return leaves nothing from an earlier call.
  request = MappingRequest{};
  auto refuse = [&request](std::string screen, std::string why) {
    request.problem_screen = for_screen(std::move(screen));
    request.problem_why = std::move(why);
    return -1;
  };
  for (const std::string& value : map_values) {
    MappingEntryText entry;
    std::string problem;
    // The first malformed --map value stops the scan. The same text goes to the message line (cut
    // to 50 characters) and to standard error.
    if (parse_mapping_entry(value, entry, problem) != 0)
      return refuse("--map " + value + ": " + problem, "--map " + value + ": " + problem);
    entry.origin = MappingOrigin::command_line;
    entry.strength = MappingStrength::command_line;
    entry.given = value;
    request.command_line.push_back(std::move(entry));
  }
  // With no file path the request holds only the command-line entries.
  if (file_path.empty()) return 0;
  request.file_path = file_path;
  std::string text;
  const int read = read_host_text_file(file_path, MAPPING_FILE_MAX_BYTES, text);
  // -EFBIG is reported with the limit in MiB, which is 4 for MAPPING_FILE_MAX_BYTES >> 20. Any
  // other negative result is described by host_reason of its positive errno.
  if (read != 0)
    return refuse(
        "Mapping file cannot be read",
        "mapping file " + file_path + " cannot be read: " +
            (read == -EFBIG ? "larger than " + std::to_string(MAPPING_FILE_MAX_BYTES >> 20) + " MiB"
                            : host_reason(-read)));
  uint32_t line = 0;
  std::string problem;
  // The parser fills `line` with the failing line, which is used in both messages.
  if (parse_mapping_file(text, request.file, line, problem) != 0)
    return refuse("Mapping line " + std::to_string(line) + ": " + problem,
                  "mapping file " + file_path + " line " + std::to_string(line) + ": " + problem);
  return 0;
}

std::string choice_text(const MappingChoice& choice) {
  switch (choice.origin) {
    case MappingOrigin::by_name:
      return "by name";
    case MappingOrigin::command_line:
      return "--map";
    case MappingOrigin::mapping_file:
      return "mapping file line " + std::to_string(choice.line);
    case MappingOrigin::screen:
      return "on the screen";
  }
  // Reached only for a value outside the enum's named cases.
  return "by name";
}

unsigned find_mapping_field(std::string_view name, const MappingSide& side) {
  // A "#" name is only ever taken as a number. "#0", "#x" or a number past the field count gives 0
  // and never falls back to a name lookup.
  if (!name.empty() && name[0] == '#') {
    const unsigned number = field_number(name);
    return number >= 1 && number <= side.fields->size() ? number : 0;
  }
  // Exact bytes are tried first; the upper-case form is tried only when upper-casing changes the
  // name. So "cust" finds a field CUST, but "CUST" never finds a field "cust".
  if (const unsigned found = find_exact(name, side)) return found;
  const std::string upper = upper_ascii(name);
  return upper != name ? find_exact(upper, side) : 0;
}

std::string mapping_field_token(unsigned number, const MappingSide& side) {
  // The displayed name is tried before the full name. A candidate is used only if it is a valid
  // mapping name and looks back up to this same field. If two fields both show as "NAME", a lookup
  // of "NAME" returns 1, so the second field is written as its full name, or as "#2" when that
  // does not resolve to 2 either.
  if (number >= 1 && number <= side.fields->size()) {
    const FieldDescriptor& field = (*side.fields)[number - 1];
    for (const std::string& name : {displayed_field_name(field, *side.header), full_name(field)})
      if (is_mapping_name(name) && find_mapping_field(name, side) == number) return name;
  }
  // Also used for out-of-range numbers: 0 gives "#0".
  return "#" + std::to_string(number);
}

int resolve_mapping_entries(const std::vector<MappingEntryText>& entries,
                            const std::string& mapping_file, const MappingSide& output,
                            const MappingSide& input, const std::string& input_name,
                            std::vector<ResolvedEntry>& resolved, MappingRefusal& refusal) {
  resolved.clear();
  // Per output field: the entry deciding it so far.
  std::vector<const MappingEntryText*> decided(output.fields->size(), nullptr);
  // The input field of the deciding entry; 0 for "NEW =", which makes the output field a new
  // field.
  std::vector<unsigned> feeds(output.fields->size(), 0);
  auto refuse = [&refusal](std::string screen, std::string why) {
    refusal.screen = for_screen(std::move(screen));
    refusal.why = std::move(why);
    return -1;
  };
  for (const MappingEntryText& e : entries) {
    // An unknown output name refuses at once, and later entries are not checked.
    const unsigned out = find_mapping_field(e.output, output);
    if (out == 0)
      return refuse("No output field " + e.output + " (" + where_short(e) + ")",
                    where(e, mapping_file) + ": the new layout has no field " +
                        missing_name(e.output, output.fields->size()));
    unsigned in = 0;
    // An empty input needs no lookup: the output field becomes a new field.
    if (!e.input.empty()) {
      in = find_mapping_field(e.input, input);
      if (in == 0)
        return refuse("No input field " + e.input + " (" + where_short(e) + ")",
                      where(e, mapping_file) + ": " + input_name + " has no field " +
                          missing_name(e.input, input.fields->size()));
    }
    const MappingEntryText* earlier = decided[out - 1];
    // Equal strength is refused even when both entries name the same input, e.g. two --map values
    // for NEW or NEW listed twice in one section. The earlier entry is cited by its --map text
    // when the current entry came from the command line, and by its line number otherwise.
    if (earlier != nullptr && earlier->strength == e.strength)
      return refuse(
          e.output + " mapped twice (" + where_short(e) + ")",
          where(e, mapping_file) + ": " + e.output + " is mapped twice (also " +
              (e.origin == MappingOrigin::command_line ? "--map " + earlier->given
                                                       : "line " + std::to_string(earlier->line)) +
              ")");
    // A later entry replaces the earlier one only if its MappingStrength compares greater; a
    // weaker later entry is ignored without a message.
    if (earlier == nullptr || earlier->strength < e.strength) {
      decided[out - 1] = &e;
      feeds[out - 1] = in;
    }
  }
  // Output fields are visited in ascending order, with one ResolvedEntry per decided field.
  // Undecided fields produce no entry and keep the automatic mapping.
  for (size_t i = 0; i < decided.size(); ++i) {
    if (decided[i] == nullptr) continue;
    ResolvedEntry r;
    r.output = static_cast<unsigned>(i + 1);
    r.input = feeds[i];
    r.choice.origin = decided[i]->origin;
    r.choice.line = decided[i]->line;
    resolved.push_back(r);
  }
  return 0;
}

void apply_mapping_entries(FixedList& mapping, const std::vector<ResolvedEntry>& resolved,
                           const MappingSide& output, const MappingSide& input,
                           std::vector<MappingChoice>& choices) {
  // One choice per mapping entry, each defaulting to "by name". Entries that no resolved entry
  // reaches keep this default.
  choices.assign(mapping.count, MappingChoice{});
  for (const ResolvedEntry& r : resolved) {
    uint32_t position = r.output;
    // The 1-based output number is used as the list position. A resolved entry with no node at
    // that position is skipped and records no choice.
    const ListNode node = list_at(mapping, position);
    if (node == NO_NODE) continue;
    // The entry is decoded, changed the way the mapping screen changes one, re-encoded and written
    // over the node in place.
    FieldMappingEntry entry = decode_mapping_entry(list_element(mapping, node));
    change_input_field(entry, r.input, *output.header, *output.fields, *input.header,
                       *input.fields);
    uint8_t bytes[FIELD_MAPPING_ENTRY_SIZE];
    encode_mapping_entry(entry, bytes);
    list_overwrite(mapping, node, bytes);
    choices[r.output - 1] = r.choice;
  }
}

std::string mapping_section_text(std::string_view label, const std::vector<uint16_t>& inputs,
                                 const MappingSide& output, const MappingSide& input,
                                 const std::vector<MappingChoice>* choices) {
  // The label is written as given. inputs[i] is the input field for output field i+1, where 0
  // means a new field and gives a "NEW =" line.
  std::string text = "[" + std::string(label) + "]\n";
  for (size_t i = 0; i < inputs.size(); ++i) {
    const std::string out = mapping_field_token(static_cast<unsigned>(i + 1), output);
    const std::string in = inputs[i] == 0 ? std::string() : mapping_field_token(inputs[i], input);
    std::string line = mapping_entry_line(out, in);
    if (choices != nullptr && i < choices->size())
      line = padded(line, 36) + " # " + choice_text((*choices)[i]);
    text += line + "\n";
  }
  return text;
}

int check_mapping_sections(const MappingRequest& request, const std::vector<std::string>& labels,
                           const std::string& source, MappingRefusal& refusal) {
  // Parsed section labels are already upper case, and each source label is upper-cased before
  // comparing, so a difference in case alone never refuses.
  for (const MappingSection& section : request.file.sections) {
    bool found = false;
    for (const std::string& label : labels) found = found || upper_ascii(label) == section.label;
    if (found) continue;
    refusal.screen = for_screen("No FILE " + section.label + " in the source (mapping line " +
                                std::to_string(section.line) + ")");
    refusal.why = "mapping file " + request.file_path + " line " + std::to_string(section.line) +
                  ": " + source + " declares no FILE labelled " + section.label;
    return -1;
  }
  return 0;
}

}  // namespace tvor
