// Mapping entries and mapping files as text: what each line means, which
// lines are refused and why, and a label's section written into an existing
// file without touching the rest.
#include "session/mapping/mapping_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tvor {
namespace {

// Each case pairs a line with the output and input names the parser must give back. Blanks and
// tabs around names and "=" are dropped, and nothing after "=" gives an empty input. "#" with
// digits is a field number, a colon-joined name stays whole, and case is kept as typed. A "#"
// after the input name starts a comment, so "#7#old" yields "#7".
TEST(MappingEntryText, ReadsNamesNumbersAndNewFields) {
  struct Case {
    const char* text;
    const char* output;
    const char* input;
  };
  const Case cases[] = {
      {"TOWN=CITY", "TOWN", "CITY"},
      {"  TOWN =\tCITY  ", "TOWN", "CITY"},
      {"NOTE=", "NOTE", ""},
      {"NOTE =   ", "NOTE", ""},
      {"#5=#3", "#5", "#3"},
      {"NEW:TOWN = OLD:CITY", "NEW:TOWN", "OLD:CITY"},
      {"TOWN = CITY # renamed in 2024", "TOWN", "CITY"},
      {"NOTE = # starts blank", "NOTE", ""},
      {"#12 = #7#old", "#12", "#7"},
      {"town=city", "town", "city"},
  };
  for (const Case& c : cases) {
    MappingEntryText entry;
    std::string problem;
    // 0 means the line was accepted; ASSERT stops this case before the field checks and prints the
    // line with the parser's problem text.
    ASSERT_EQ(parse_mapping_entry(c.text, entry, problem), 0) << c.text << ": " << problem;
    EXPECT_EQ(entry.output, c.output) << c.text;
    EXPECT_EQ(entry.input, c.input) << c.text;
  }
}

// Refused lines return -1 and a problem text that quotes what stood where a name or "=" was
// wanted. An empty line reads as a missing output field, and "==" fails at the second "=". A "#"
// without digits is no field name, and a control byte anywhere refuses the whole line.
TEST(MappingEntryText, RefusesWhatIsNoEntry) {
  struct Case {
    const char* text;
    const char* problem;
  };
  const Case cases[] = {
      {"TOWN", "no \"=\" after TOWN"},
      {"TOWN CITY", "no \"=\" after TOWN, but \"CITY\""},
      {"=CITY", "no output field before \"=\""},
      {"", "no output field before \"=\""},
      {"TOWN = CITY ZIP", "more than one name after \"=\": \"ZIP\""},
      {"TOWN == CITY", "no field name at \"= CITY\""},
      {"#x = CITY", "no field name at \"#x = CITY\""},
      {"[A]=B", "no field name at \"[A]=B\""},
      {"TOWN\x01=CITY", "a control character in the line"},
  };
  for (const Case& c : cases) {
    MappingEntryText entry;
    std::string problem;
    EXPECT_EQ(parse_mapping_entry(c.text, entry, problem), -1) << c.text;
    // The texts are compared whole, so any change of wording in the parser shows here.
    EXPECT_EQ(problem, c.problem) << c.text;
  }
}

// The text mixes CRLF and LF endings, comment lines, a blank line and a comment after a section
// header, and the line numbers must still count every line from 1.
TEST(MappingFileText, SectionsCommentsAndLineNumbers) {
  const std::string text =
      "# mapping of the people files\r\n"
      "ID = #1\r\n"
      "\r\n"
      "[people]   # the address list\r\n"
      "TOWN = CITY\n"
      "  #5 is the old zip code, dropped\n"
      "#5 =\n"
      "[ORD:ORDERS]\n"
      "TOTAL = SUM\n";
  MappingFile file;
  uint32_t line = 0;
  std::string problem;
  ASSERT_EQ(parse_mapping_file(text, file, line, problem), 0) << line << ": " << problem;
  ASSERT_EQ(file.unsectioned.size(), 1u);
  EXPECT_EQ(file.unsectioned[0].line, 2u);
  EXPECT_EQ(file.unsectioned[0].strength, MappingStrength::unsectioned);
  ASSERT_EQ(file.sections.size(), 2u);
  // The header was written "[people]"; the label is kept upper case.
  EXPECT_EQ(file.sections[0].label, "PEOPLE");
  // A section records the line of its header.
  EXPECT_EQ(file.sections[0].line, 4u);
  EXPECT_EQ(file.sections[1].label, "ORD:ORDERS");

  // What applies to one label: the lines before any section, then its own.
  const std::vector<MappingEntryText> people = file.entries_for("People");
  // entries_for matches the label in any case and gives the unsectioned entries first, then the
  // section's own: ID, TOWN, #5.
  ASSERT_EQ(people.size(), 3u);
  EXPECT_EQ(people[0].output, "ID");
  EXPECT_EQ(people[1].output, "TOWN");
  EXPECT_EQ(people[1].line, 5u);
  EXPECT_EQ(people[1].strength, MappingStrength::section);
  // The indented "#5 is ..." line gave no entry, while "#5 =" two lines on is read as field number
  // 5 with an empty input.
  EXPECT_EQ(people[2].output, "#5");
  EXPECT_EQ(people[2].input, "");
  EXPECT_EQ(people[2].line, 7u);
  EXPECT_EQ(people[2].origin, MappingOrigin::mapping_file);
  EXPECT_EQ(file.entries_for("CUSTOMERS").size(), 1u) << "another label: the common lines only";
  // Only the whole label "ORD:ORDERS" names that section, so "orders" alone finds none.
  EXPECT_EQ(file.section("orders"), nullptr);
}

// Parsing stops at the first bad line and reports its number from 1 with the reason. A second
// header of the same label, in any case, names the first one's line. A label starting with a digit
// is refused, and so is text other than a comment after a header. The byte 0x7F counts as a
// control byte.
TEST(MappingFileText, RefusedLinesSayWhichAndWhy) {
  struct Case {
    const char* text;
    uint32_t line;
    const char* problem;
  };
  const Case cases[] = {
      {"A = B\n\nTOWN CITY\n", 3, "no \"=\" after TOWN, but \"CITY\""},
      {"[PEOPLE]\nA=B\n[people]\n", 3, "[PEOPLE] given twice (also line 1)"},
      {"[1PEOPLE]\n", 1, "[1PEOPLE] is no FILE label"},
      {"[PEOPLE\n", 1, "no \"]\" after [PEOPLE"},
      {"[]\n", 1, "no FILE label between \"[\" and \"]\""},
      {"[PEOPLE] TOWN=CITY\n", 1, "more after [PEOPLE]: \"TOWN=CITY\""},
      {"A=B\nC=D\x7F\n", 2, "a control character in the line"},
  };
  for (const Case& c : cases) {
    MappingFile file;
    uint32_t line = 0;
    std::string problem;
    const std::string text = c.text;
    EXPECT_EQ(parse_mapping_file(text, file, line, problem), -1) << c.text;
    EXPECT_EQ(line, c.line) << c.text;
    EXPECT_EQ(problem, c.problem) << c.text;
  }
}

// replace_mapping_section finds the label in any case and puts the new text in place of the old
// section. The section runs from its header up to the blank line and comment that stand before the
// next header, and those are kept.
TEST(MappingFileText, ASectionIsReplacedInPlaceOrAdded) {
  const std::string existing =
      "# shared by every file of the program\n"
      "ID = #1\n"
      "\n"
      "[PEOPLE]\n"
      "TOWN = CITY\n"
      "\n"
      "# orders keep their totals\n"
      "[ORDERS]\n"
      "TOTAL = SUM\n";
  const std::string people = "[PEOPLE]\nTOWN = PLACE\nNOTE =\n";
  EXPECT_EQ(replace_mapping_section(existing, "people", people),
            "# shared by every file of the program\n"
            "ID = #1\n"
            "\n"
            "[PEOPLE]\n"
            "TOWN = PLACE\n"
            "NOTE =\n"
            "\n"
            "# orders keep their totals\n"
            "[ORDERS]\n"
            "TOTAL = SUM\n");
  // The last section runs to the end of the text, so everything before its header is kept byte for
  // byte and the new text ends it.
  EXPECT_EQ(replace_mapping_section(existing, "ORDERS", "[ORDERS]\nTOTAL =\n"),
            existing.substr(0, existing.find("[ORDERS]")) + "[ORDERS]\nTOTAL =\n");
  // A label not in the text is appended after one blank line.
  EXPECT_EQ(replace_mapping_section(existing, "STOCK", "[STOCK]\nQTY = COUNT\n"),
            existing + "\n[STOCK]\nQTY = COUNT\n");
  // Text without a final newline first gets one, then the blank line.
  EXPECT_EQ(replace_mapping_section("A = B", "STOCK", "[STOCK]\n"), "A = B\n\n[STOCK]\n");
  // Empty text takes the section alone, with no blank line before it.
  EXPECT_EQ(replace_mapping_section("", "STOCK", "[STOCK]\n"), "[STOCK]\n");
}

}  // namespace
}  // namespace tvor
