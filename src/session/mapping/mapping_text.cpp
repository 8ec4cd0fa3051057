/*
 * Parses and rewrites the text form of field mappings: single entries "NEW = OLD" or "NEW =", and
 * whole files of such entries grouped under "[LABEL]" headers with "#" comments. A small Cursor
 * walks one line, and take_name, take_section and parse_mapping_entry advance it and report
 * problems as text. parse_mapping_file numbers the lines for messages and gives each entry its
 * strength by whether a section has begun. replace_mapping_section classifies existing lines with
 * the same helpers to splice in one new section while leaving the others as they are. A "#"
 * followed by a digit starts a field number; any other "#" starts a comment.
 */
#include "session/mapping/mapping_text.h"

#include "platform/ascii_case.h"
#include "session/steps/session_driver.h"

namespace tvor {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

bool is_control(char c) {
  const auto u = static_cast<unsigned char>(c);
  // Tab is left out because it counts as a blank; DEL counts as a control character.
  return (u < 0x20 && c != '\t') || u == 0x7F;
}

// Leaving out the syntax characters lets "A=B" split without blanks. In "A=B#x" the name B stops
// at "#", which then starts a comment, while "A=B#5" is refused because "#5" is another name.
bool is_name_char(char c) {
  return !is_blank(c) && !is_control(c) && c != '=' && c != '#' && c != '[' && c != ']';
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// A cursor over one line of text.
struct Cursor {
  std::string_view text;
  size_t at = 0;

  bool done() const { return at >= text.size(); }
  // Returns '\0' past the end, so lookahead needs no bounds checks.
  char peek(size_t ahead = 0) const { return at + ahead < text.size() ? text[at + ahead] : '\0'; }
  void skip_blanks() {
    while (!done() && is_blank(text[at])) ++at;
  }
  // A field number "#" digit+ starts here.
  bool at_number() const { return peek() == '#' && is_digit(peek(1)); }
  // "#5" is a number; "#" alone or "#x" starts a comment.
  bool at_comment() const { return peek() == '#' && !at_number(); }
};

// name = "#" digit+ | namechar+. Empty when none starts here.
std::string take_name(Cursor& c) {
  // For a number, the name is "#" plus digits and stops at the first non-digit, so "#5A" yields
  // "#5" and leaves "A" at the cursor. The result is empty when no name character stands at the
  // cursor.
  const size_t from = c.at;
  if (c.at_number()) {
    ++c.at;
    while (!c.done() && is_digit(c.peek())) ++c.at;
  } else {
    while (!c.done() && is_name_char(c.peek())) ++c.at;
  }
  return std::string(c.text.substr(from, c.at - from));
}

// What stands at the cursor, for a message: the rest of the line, shortened.
std::string quoted_rest(const Cursor& c) {
  std::string rest(c.text.substr(c.at));
  while (!rest.empty() && is_blank(rest.back())) rest.pop_back();
  // A longer rest keeps its first 20 characters and gains "...": 25 characters become 20 plus
  // "...", all inside quotes.
  if (rest.size() > 20) rest = rest.substr(0, 20) + "...";
  return "\"" + rest + "\"";
}

std::string control_problem() {
  return "a control character in the line";
}

// section = "[" blank* label blank* "]" blank* [ comment ], the cursor on "[".
int take_section(Cursor& c, std::string& label, std::string& problem) {
  // The label runs until a blank, a bracket or a control character. After "]" only blanks and a
  // comment may follow. Syntax is checked before the label's validity, so a syntax problem is
  // reported first.
  ++c.at;
  c.skip_blanks();
  const size_t from = c.at;
  while (!c.done() && !is_blank(c.peek()) && c.peek() != ']' && c.peek() != '[' &&
         !is_control(c.peek()))
    ++c.at;
  label = std::string(c.text.substr(from, c.at - from));
  c.skip_blanks();
  if (c.peek() != ']') {
    problem = label.empty() ? "no FILE label between \"[\" and \"]\"" : "no \"]\" after [" + label;
    return -1;
  }
  ++c.at;
  c.skip_blanks();
  if (!c.done() && !c.at_comment()) {
    problem = "more after [" + label + "]: " + quoted_rest(c);
    return -1;
  }
  std::string checked = upper_ascii(label);
  // check_label sees the upper-case form, so "[cust]" is accepted whenever CUST is valid.
  if (label.empty() || check_label(checked) != LABEL_VALID) {
    problem = label.empty() ? "no FILE label between \"[\" and \"]\""
                            : "[" + label + "] is no FILE label";
    return -1;
  }
  // Stored in upper case, so MappingFile::section and the duplicate check ignore case.
  label = upper_ascii(label);
  return 0;
}

// The line starts with "#": a comment, unless it is an entry "#5 = ...".
bool is_comment_line(std::string_view line) {
  Cursor c{line};
  // Only "#" digits followed by "=" is an entry: "#5 = A" is an entry, while "#5 note" and "#x"
  // are comments.
  if (!c.at_number()) return true;
  take_name(c);
  c.skip_blanks();
  return c.peek() != '=';
}

}  // namespace

bool is_mapping_name(std::string_view name) {
  if (name.empty()) return false;
  for (char ch : name)
    if (!is_name_char(ch)) return false;
  return true;
}

const MappingSection* MappingFile::section(std::string_view label) const {
  // Returns the first match; parse_mapping_file refuses duplicate labels, so there is at most one.
  const std::string wanted = upper_ascii(std::string(label));
  for (const MappingSection& s : sections)
    if (s.label == wanted) return &s;
  return nullptr;
}

std::vector<MappingEntryText> MappingFile::entries_for(std::string_view label) const {
  // Unsectioned entries come first, then the label's own section.
  std::vector<MappingEntryText> entries = unsectioned;
  if (const MappingSection* own = section(label))
    entries.insert(entries.end(), own->entries.begin(), own->entries.end());
  return entries;
}

int parse_mapping_entry(std::string_view text, MappingEntryText& entry, std::string& problem) {
  problem.clear();
  // The whole text is checked before parsing. Tabs pass because they count as blanks.
  for (char ch : text)
    if (is_control(ch)) {
      problem = control_problem();
      return -1;
    }
  Cursor c{text};
  c.skip_blanks();
  // Refuses a blank text and one like "= A".
  if (c.done() || c.peek() == '=') {
    problem = "no output field before \"=\"";
    return -1;
  }
  const std::string output = take_name(c);
  if (output.empty()) {
    problem = "no field name at " + quoted_rest(c);
    return -1;
  }
  c.skip_blanks();
  if (c.peek() != '=') {
    problem = "no \"=\" after " + output + (c.done() ? "" : ", but " + quoted_rest(c));
    return -1;
  }
  // Past "=", an empty rest or a comment leaves the input empty: "NEW =" and "NEW = # note" both
  // make a new field.
  ++c.at;
  c.skip_blanks();
  std::string input;
  if (!c.done() && !c.at_comment()) {
    input = take_name(c);
    if (input.empty()) {
      problem = "no field name at " + quoted_rest(c);
      return -1;
    }
    c.skip_blanks();
  }
  // A second name is refused: "A = B C" fails here.
  if (!c.done() && !c.at_comment()) {
    problem = "more than one name after \"=\": " + quoted_rest(c);
    return -1;
  }
  entry.output = output;
  entry.input = input;
  return 0;
}

int parse_mapping_file(std::string_view text, MappingFile& file, uint32_t& problem_line,
                       std::string& problem) {
  // Reset, so problem_line stays 0 on success.
  file = MappingFile{};
  problem.clear();
  problem_line = 0;
  MappingSection* current = nullptr;
  uint32_t number = 0;
  size_t start = 0;
  while (start < text.size()) {
    // Lines are split on LF, and a last line without LF is still parsed. A trailing LF adds no
    // empty line, because the loop stops at the text's end.
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    // A CR before the LF is removed, so CRLF files parse the same way.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    auto refuse = [&](std::string why) {
      problem_line = number;
      problem = std::move(why);
      return -1;
    };
    Cursor c{line};
    c.skip_blanks();
    if (c.done()) continue;
    const std::string_view rest = line.substr(c.at);
    // Comment lines are skipped before the control-character check, so a comment may contain
    // control characters.
    if (rest.front() == '#' && is_comment_line(rest)) continue;
    for (char ch : rest)
      if (is_control(ch)) return refuse(control_problem());
    if (rest.front() == '[') {
      MappingSection section;
      section.line = number;
      std::string why;
      if (take_section(c, section.label, why) != 0) return refuse(why);
      if (const MappingSection* earlier = file.section(section.label))
        return refuse("[" + section.label + "] given twice (also line " +
                      std::to_string(earlier->line) + ")");
      file.sections.push_back(std::move(section));
      // current is taken again after every push_back, since push_back can move the vector's
      // elements.
      current = &file.sections.back();
      continue;
    }
    MappingEntryText entry;
    std::string why;
    if (parse_mapping_entry(rest, entry, why) != 0) return refuse(why);
    entry.origin = MappingOrigin::mapping_file;
    entry.line = number;
    // Entries before any header are unsectioned and apply to every label; entries after a header
    // have section strength.
    if (current != nullptr) {
      entry.strength = MappingStrength::section;
      current->entries.push_back(std::move(entry));
    } else {
      entry.strength = MappingStrength::unsectioned;
      file.unsectioned.push_back(std::move(entry));
    }
  }
  return 0;
}

std::string mapping_entry_line(const std::string& output, const std::string& input) {
  return input.empty() ? output + " =" : output + " = " + input;
}

std::string replace_mapping_section(std::string_view existing, std::string_view label,
                                    std::string_view section_text) {
  // The file's lines, each with its line end; what each one is.
  struct Line {
    // Holds the line's end characters too, so unchanged lines are copied byte for byte.
    std::string_view text;
    bool header = false;  // "[LABEL]"
    bool ours = false;    // the header of `label`
    bool quiet = false;   // blank or a comment
  };
  std::vector<Line> lines;
  const std::string wanted = upper_ascii(std::string(label));
  size_t start = 0;
  while (start < existing.size()) {
    size_t end = existing.find('\n', start);
    // end is moved past the '\n' so that it stays part of the line.
    end = end == std::string_view::npos ? existing.size() : end + 1;
    Line line;
    line.text = existing.substr(start, end - start);
    start = end;
    std::string_view body = line.text;
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.remove_suffix(1);
    Cursor c{body};
    c.skip_blanks();
    const std::string_view rest = body.substr(c.at);
    line.quiet = rest.empty() || (rest.front() == '#' && is_comment_line(rest));
    if (!rest.empty() && rest.front() == '[') {
      std::string found, why;
      line.header = true;
      // A malformed header still counts as a header and ends the section before it, but it is
      // never `ours`.
      line.ours = take_section(c, found, why) == 0 && found == wanted;
    }
    lines.push_back(line);
  }
  // The old section: its header up to the next header, less the blank and
  // comment lines just before that header (they belong to what follows).
  size_t first = lines.size(), last = lines.size();
  // Only the first header matching `label` is used. For lines "[A]", "x=y", blank, "# note", "[B]"
  // with label A, first is 0 and last is 2, so the blank line and the comment stay with [B].
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].ours) continue;
    first = i;
    last = i + 1;
    while (last < lines.size() && !lines[last].header) ++last;
    // Trimming happens only when another header follows. At the file's end, trailing blanks and
    // comments are dropped together with the old section.
    if (last < lines.size())
      while (last > first + 1 && lines[last - 1].quiet) --last;
    break;
  }
  std::string out;
  for (size_t i = 0; i < first; ++i) out += lines[i].text;
  // A last line without LF gets one, so the section starts on a line of its own.
  if (!out.empty() && out.back() != '\n') out += '\n';
  // With no old section, the new one is appended after an empty line, unless nothing comes before
  // it.
  if (first == lines.size() && !out.empty()) out += '\n';  // a new section, set apart
  out += section_text;
  // Copies everything from the next kept line onwards unchanged.
  for (size_t i = last; i < lines.size(); ++i) out += lines[i].text;
  return out;
}

}  // namespace tvor
