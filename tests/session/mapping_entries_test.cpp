// Mapping entries given to a run, put over the automatic mapping: names found
// as the mapping screen shows them, in full or by number; the stronger of two
// entries wins and two of the same strength are refused; the mapping written
// back as a mapping file gives the same mapping again.
#include "session/mapping/mapping_entries.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "datafile/convert/field_mapping.h"
#include "runtime/memory/far_pool.h"
#include "session/steps/field_mapping_auto.h"

namespace tvor {
namespace {

// Builds a field descriptor; the name is copied by its length, and the defaults make a 20-byte
// string at offset 0.
FieldDescriptor field(const char* name, uint8_t type = FT_STRING, uint16_t offset = 0,
                      uint16_t length = 20) {
  FieldDescriptor f;
  std::memcpy(f.name, name, std::strlen(name));
  f.field_type = type;
  f.field_offset = offset;
  f.field_length = length;
  return f;
}

// A header with only the file prefix set; NEW and OLD are the prefixes the fields' names carry, as
// in NEW:TOWN.
DataFileHeader prefixed(const char* prefix) {
  DataFileHeader h;
  std::memcpy(h.file_prefix, prefix, std::strlen(prefix));
  return h;
}

MappingEntryText given(const char* output, const char* input, MappingOrigin origin,
                       uint32_t line = 0) {
  MappingEntryText e;
  e.output = output;
  e.input = input;
  e.origin = origin;
  e.line = line;
  // Any command-line entry is strongest; a mapping-file line numbered 100 or more counts as in the
  // label's section, a lower one as before any section. Only command-line entries get the given
  // text, such as TOWN=CITY, which refusals quote after --map.
  e.strength = origin == MappingOrigin::command_line ? MappingStrength::command_line
               : line >= 100                         ? MappingStrength::section
                                                     : MappingStrength::unsectioned;
  if (origin == MappingOrigin::command_line) e.given = std::string(output) + "=" + input;
  return e;
}

class MappingEntries : public ::testing::Test {
 protected:
  // Each test gets a 1 MiB far pool; the mapping and input lists built in it are released in
  // TearDown.
  void SetUp() override { ASSERT_EQ(init_far_pool(1 << 20), 0); }
  void TearDown() override {
    list_release(mapping);
    list_release(inputs);
  }

  // Resolves `entries`; the input field of every output field afterwards,
  // with the automatic mapping under them.
  std::vector<uint16_t> mapped(const std::vector<MappingEntryText>& entries) {
    // Each call runs the automatic mapping first; the entries must resolve (the refusal's reason
    // is printed if not), are laid over it with their choices, and the result is the input field
    // number of each output field, 0 for none.
    EXPECT_EQ(automatic_mapping(out_h, out, in_h, in, mapping, inputs), 0);
    std::vector<ResolvedEntry> resolved;
    MappingRefusal refusal;
    EXPECT_EQ(resolve_mapping_entries(entries, "P.MAP", output, input, "C:\\PEOPLE.DAT", resolved,
                                      refusal),
              0)
        << refusal.why;
    apply_mapping_entries(mapping, resolved, output, input, choices);
    return mapping_input_fields(mapping);
  }
  // The refusal of `entries` (they must be refused).
  MappingRefusal refused(const std::vector<MappingEntryText>& entries) {
    std::vector<ResolvedEntry> resolved;
    MappingRefusal refusal;
    // The mapping file is named /srv/P.MAP here so that refusals are seen to quote its path.
    EXPECT_EQ(resolve_mapping_entries(entries, "/srv/P.MAP", output, input, "C:\\PEOPLE.DAT",
                                      resolved, refusal),
              -1);
    return refusal;
  }

  DataFileHeader out_h = prefixed("NEW");
  DataFileHeader in_h = prefixed("OLD");
  // Output 1 NAME, 2 TOWN, 3 ZIP, 4 (no name), 5 CITY; input 1 NAME, 2 CITY,
  // 3 CODE, 4 CITY again (only its number can name it).
  std::vector<FieldDescriptor> out = {field("NEW:NAME"), field("NEW:TOWN", FT_STRING, 20, 24),
                                      field("NEW:ZIP", FT_LONG, 44, 4), field(""),
                                      field("NEW:CITY")};
  std::vector<FieldDescriptor> in = {field("OLD:NAME"), field("OLD:CITY", FT_STRING, 20),
                                     field("OLD:CODE", FT_LONG, 40, 4), field("OLD:CITY")};
  // Each side holds pointers to the fixture's header and fields.
  MappingSide output{&out_h, &out};
  MappingSide input{&in_h, &in};
  FixedList mapping{};
  FixedList inputs{};
  std::vector<MappingChoice> choices;
};

TEST_F(MappingEntries, NamesAreFoundAsTheScreenShowsThemInFullOrByNumber) {
  struct Case {
    const char* name;
    bool output_side;
    unsigned found;
  };
  const Case cases[] = {
      {"TOWN", true, 2},      {"NEW:TOWN", true, 2}, {"town", true, 2},  {"#4", true, 4},
      {"#5", true, 5},        {"#6", true, 0},       {"#0", true, 0},    {"OLD:TOWN", true, 0},
      {"CITY", false, 2},     {"#4", false, 4},      {"NOTE", false, 0}, {"#99999999", false, 0},
      {"OLD:CODE", false, 3},
  };
  // Names match without regard to case and with or without the side's prefix; #n counts from 1, so
  // #0, #6 past the five output fields, a very large number, a wrong prefix or an unknown name
  // give 0. Input CITY finds field 2, the first of the two.
  for (const Case& c : cases)
    EXPECT_EQ(find_mapping_field(c.name, c.output_side ? output : input), c.found) << c.name;
  // Written back: the shown name when it leads back to the field, else its number.
  EXPECT_EQ(mapping_field_token(2, output), "TOWN");
  EXPECT_EQ(mapping_field_token(4, output), "#4") << "no name";
  EXPECT_EQ(mapping_field_token(2, input), "CITY");
  EXPECT_EQ(mapping_field_token(4, input), "#4") << "CITY finds field 2 first";
}

TEST_F(MappingEntries, EntriesGoOverTheAutomaticMapping) {
  // By name: NAME from NAME, CITY from CITY; the others new.
  EXPECT_EQ(mapped({}), (std::vector<uint16_t>{1, 0, 0, 0, 2}));
  EXPECT_EQ(mapped({given("TOWN", "CITY", MappingOrigin::command_line),
                    given("CITY", "", MappingOrigin::command_line),
                    given("#4", "#4", MappingOrigin::mapping_file, 7)}),
            (std::vector<uint16_t>{1, 2, 0, 4, 0}));
  ASSERT_EQ(choices.size(), 5u);
  EXPECT_EQ(choice_text(choices[0]), "by name");
  EXPECT_EQ(choice_text(choices[1]), "--map");
  EXPECT_EQ(choice_text(choices[3]), "mapping file line 7");
  // The changed line on the screen says so too.
  uint32_t position = 2;
  FieldMappingEntry town = decode_mapping_entry(list_element(mapping, list_at(mapping, position)));
  EXPECT_STREQ(town.line_text, "    2  TOWN                2  CITY            ");
  EXPECT_EQ(town.input_offset, 20);
}

TEST_F(MappingEntries, TheStrongerEntryWins) {
  // Command line over the label's section over the lines before any section,
  // whatever their order.
  EXPECT_EQ(mapped({given("TOWN", "CODE", MappingOrigin::mapping_file, 2),
                    given("TOWN", "NAME", MappingOrigin::mapping_file, 101),
                    given("ZIP", "CODE", MappingOrigin::command_line),
                    given("ZIP", "", MappingOrigin::mapping_file, 102)}),
            (std::vector<uint16_t>{1, 1, 3, 0, 2}));
  EXPECT_EQ(choice_text(choices[1]), "mapping file line 101");
  EXPECT_EQ(choice_text(choices[2]), "--map");
}

// Each refusal has a short screen text and a fuller reason: an unknown output or input name, the
// latter naming the input file; a number past the five output fields, with the count; and two
// entries of equal strength on one field, even by different names, the later refused and the
// earlier cited.
TEST_F(MappingEntries, RefusalsNameTheEntryAndTheField) {
  struct Case {
    std::vector<MappingEntryText> entries;
    const char* screen;
    const char* why;
  };
  const Case cases[] = {
      {{given("TWON", "CITY", MappingOrigin::command_line)},
       "No output field TWON (--map TWON=CITY)",
       "--map TWON=CITY: the new layout has no field TWON"},
      {{given("TOWN", "CITI", MappingOrigin::mapping_file, 4)},
       "No input field CITI (mapping line 4)",
       "mapping file /srv/P.MAP line 4: C:\\PEOPLE.DAT has no field CITI"},
      {{given("#9", "", MappingOrigin::command_line)},
       "No output field #9 (--map #9=)",
       "--map #9=: the new layout has no field #9 (5 fields)"},
      {{given("TOWN", "CITY", MappingOrigin::command_line),
        given("NEW:TOWN", "CODE", MappingOrigin::command_line)},
       "NEW:TOWN mapped twice (--map NEW:TOWN=CODE)",
       "--map NEW:TOWN=CODE: NEW:TOWN is mapped twice (also --map TOWN=CITY)"},
      {{given("TOWN", "CITY", MappingOrigin::mapping_file, 103),
        given("#2", "", MappingOrigin::mapping_file, 109)},
       "#2 mapped twice (mapping line 109)",
       "mapping file /srv/P.MAP line 109: #2 is mapped twice (also line 103)"},
  };
  for (const Case& c : cases) {
    const MappingRefusal r = refused(c.entries);
    EXPECT_EQ(r.screen, c.screen);
    EXPECT_EQ(r.why, c.why);
  }
}

// TOWN takes the second CITY, reachable only as #4, and nameless #4 takes CODE, giving 1, 4, 0, 3,
// 0. Written back, each field is named as mapping_field_token gives it, and every output field
// gets a line, those with input 0 an empty one.
TEST_F(MappingEntries, TheMappingWrittenBackGivesTheSameMapping) {
  const std::vector<uint16_t> chosen = mapped({given("TOWN", "#4", MappingOrigin::command_line),
                                               given("#4", "CODE", MappingOrigin::command_line),
                                               given("CITY", "", MappingOrigin::command_line)});
  const std::string text = mapping_section_text("PEOPLE", chosen, output, input);
  EXPECT_EQ(text, "[PEOPLE]\nNAME = NAME\nTOWN = #4\nZIP =\n#4 = CODE\nCITY =\n");
  MappingFile file;
  uint32_t line = 0;
  std::string problem;
  ASSERT_EQ(parse_mapping_file(text, file, line, problem), 0) << problem;
  EXPECT_EQ(mapped(file.entries_for("PEOPLE")), chosen);
  // Given the choices, each line is padded and ends with where its choice came from.
  EXPECT_EQ(mapping_section_text("PEOPLE", chosen, output, input, &choices),
            "[PEOPLE]\n"
            "NAME = NAME                          # mapping file line 2\n"
            "TOWN = #4                            # mapping file line 3\n"
            "ZIP =                                # mapping file line 4\n"
            "#4 = CODE                            # mapping file line 5\n"
            "CITY =                               # mapping file line 6\n");
}

// Command-line --map texts become entries of command-line strength; one without = refuses the
// request, and an unreadable file is refused with a screen text and a reason holding the path and
// the system's error text.
TEST(MappingRequestText, CommandLineEntriesAndUnreadableFiles) {
  MappingRequest request;
  EXPECT_EQ(take_mapping_request({"TOWN=CITY", "NOTE="}, "", request), 0);
  ASSERT_EQ(request.command_line.size(), 2u);
  EXPECT_EQ(request.command_line[0].given, "TOWN=CITY");
  EXPECT_EQ(request.command_line[1].strength, MappingStrength::command_line);
  EXPECT_FALSE(request.refused());

  EXPECT_EQ(take_mapping_request({"TOWN=CITY", "TOWN"}, "", request), -1);
  EXPECT_EQ(request.problem_why, "--map TOWN: no \"=\" after TOWN");

  EXPECT_EQ(take_mapping_request({}, "/nonexistent/folder/P.MAP", request), -1);
  EXPECT_EQ(request.problem_screen, "Mapping file cannot be read");
  EXPECT_EQ(request.problem_why,
            "mapping file /nonexistent/folder/P.MAP cannot be read: no such file or directory");
}

TEST(MappingRequestText, SectionsMustNameLabelsOfTheSource) {
  MappingRequest request;
  request.file_path = "P.MAP";
  uint32_t line = 0;
  std::string problem;
  ASSERT_EQ(parse_mapping_file("[PEOPLE]\nA=B\n\n[ORDRES]\n", request.file, line, problem), 0);
  MappingRefusal refusal;
  EXPECT_EQ(check_mapping_sections(request, {"PEOPLE", "ORDERS"}, "C:\\PROG.TAL", refusal), -1);
  EXPECT_EQ(refusal.why,
            "mapping file P.MAP line 4: C:\\PROG.TAL declares no FILE labelled ORDRES");
  EXPECT_EQ(check_mapping_sections(request, {"ORDRES", "PEOPLE"}, "C:\\PROG.TAL", refusal), 0);
}

}  // namespace
}  // namespace tvor
