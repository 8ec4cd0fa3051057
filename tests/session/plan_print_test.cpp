// The plan and report printers on facts made by hand: values typed as the
// field's type says, unknown facts null, screen bytes as their characters,
// the report in the past tense.
#include "session/plan/plan_print.h"

#include <gtest/gtest.h>

#include <string>

namespace tvor {
namespace {

// Every check below looks for a fragment of the printout, so the rest of it is not pinned.
bool holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Builds facts for one counted field, named F on both sides, that changed in one record, with one
// example holding the old and new values. input_text and output_text say which side is text, and
// that decides whether each value is quoted.
PlanFacts one_field(const std::string& old_value, const std::string& new_value, bool input_text,
                    bool output_text) {
  PlanFacts facts;
  facts.input = facts.output = "C:\\A.DAT";
  PlanFieldRow row;
  row.output_name = row.input_name = "F";
  row.conversion = "X to Y";
  row.counted = true;
  row.input_text = input_text;
  row.output_text = output_text;
  // changed = 1 is what makes the verdicts read "(1 field)".
  row.count.counted = true;
  row.count.changed = 1;
  row.count.examples.push_back(ValueExample{4, old_value, new_value, false});
  facts.fields.push_back(row);
  return facts;
}

// A value on a number side is rewritten as a number JSON takes. The plus sign and blanks are
// dropped, "1.E+10" becomes 1e+10 and "2." becomes 2. Places after the point are kept as given,
// and empty or non-finite text becomes null. A value on a text side is quoted with escapes, a
// control byte is shown as ".", and code page 437 bytes above 127 are turned into UTF-8.
TEST(PlanJson, ValuesAreTypedByTheirField) {
  struct Case {
    const char* name;
    std::string old_value, new_value;
    bool input_text, output_text;
    std::string expected;
  };
  const Case cases[] = {
      {"whole numbers", "70000", "4464", false, false, "\"old\": 70000, \"new\": 4464"},
      {"places kept as shown", "12.50", "-0.5", false, false, "\"old\": 12.50, \"new\": -0.5"},
      {"text to number", "ABC", "0", true, false, "\"old\": \"ABC\", \"new\": 0"},
      {"number to text", "7", "7", false, true, "\"old\": 7, \"new\": \"7\""},
      {"exponent JSON takes", "1.5E+20", "1", false, false, "\"old\": 1.5E+20,"},
      {"point without digits written again", "1.E+10", "2.", false, false,
       "\"old\": 1e+10, \"new\": 2,"},
      {"plus sign and blanks dropped", " +5", "5", false, false, "\"old\": 5, \"new\": 5"},
      {"no finite number is null", "NaN", "INF", false, false, "\"old\": null, \"new\": null"},
      {"empty number is null", "", "1", false, false, "\"old\": null, \"new\": 1"},
      {"quote and backslash escaped", "a\"b\\c", "x", true, true, "\"old\": \"a\\\"b\\\\c\""},
      {"control code as a dot", std::string("a\x01z"), "x", true, true, "\"old\": \"a.z\""},
      {"code page 437 letters", "Caf\x82", "\x9C", true, true,
       "\"old\": \"Caf\xC3\xA9\", \"new\": \"\xC2\xA3\""},
  };
  for (const Case& c : cases) {
    const std::string json = plan_json(
        one_field(c.old_value, c.new_value, c.input_text, c.output_text), PlanWording::plan);
    EXPECT_TRUE(holds(json, c.expected)) << c.name << "\n" << json;
  }
}

// A field with no input name that was never counted prints its input and change count as null. A
// non-unique key whose duplicates were not counted prints both duplicate counts as null.
// free_bytes -1 prints free space and the enough flag as null.
TEST(PlanJson, UnknownFactsAreNull) {
  PlanFacts facts;
  facts.input = facts.output = "C:\\A.DAT";
  PlanFieldRow added;
  added.output_name = "NEW";
  added.conversion = "LONG";
  facts.fields.push_back(added);
  PlanKeyRow dup;
  dup.count.key_number = 1;
  dup.count.label = "BYDUP";
  dup.count.unique = false;
  dup.count.entries = 3;
  dup.key_file = "C:\\A.K01";
  facts.keys.push_back(dup);
  facts.free_bytes = -1;
  const std::string plan = plan_json(facts, PlanWording::plan);
  EXPECT_TRUE(holds(plan,
                    "\"input\": null, \"conversion\": \"LONG\", \"counted\": false, "
                    "\"changed\": null"))
      << plan;
  EXPECT_TRUE(holds(plan, "\"duplicate_values\": null, \"duplicate_records\": null")) << plan;
  EXPECT_TRUE(holds(plan, "\"free\": null, \"enough\": null")) << plan;

  // Measured free space that is too small; a report never carries it.
  facts.space.data_file = 100;
  // 10 free bytes against a total of 100 needed gives enough false. The report wording prints free
  // and enough as null even though they were measured.
  facts.free_bytes = 10;
  EXPECT_TRUE(holds(plan_json(facts, PlanWording::plan),
                    "\"total\": 100, \"free\": 10, \"enough\": false"));
  EXPECT_TRUE(holds(plan_json(facts, PlanWording::report),
                    "\"total\": 100, \"free\": null, \"enough\": null"));

  // Create mode over a file whose records cannot be counted.
  facts.create_mode = true;
  // In create mode the input prints as null, a replaced_records of -1 as null, and the layout
  // verdict as null.
  facts.replaces = true;
  facts.replaced_records = -1;
  const std::string create = plan_json(facts, PlanWording::plan);
  EXPECT_TRUE(holds(create, "\"input\": null,")) << create;
  EXPECT_TRUE(holds(create, "\"replaced_records\": null,")) << create;
  EXPECT_TRUE(holds(create, "\"layout\": {\"verdict\": null,")) << create;
}

// plan_layout_verdict picks its text from the flags. Records alone, memos alone, or both are
// named; key_changed alone reads as records converted; no flag means an unchanged layout. The plan
// wording says "will be" or "has not", the report "were" or "did not".
TEST(PlanVerdict, ThePlanSaysWouldTheReportSaysWas) {
  struct Case {
    const char* name;
    LayoutFlags flags;
    const char* plan_layout;
    const char* report_layout;
  };
  LayoutFlags records, memos, both, none, scrambled;
  records.records_converted = true;
  memos.memos_converted = true;
  both.records_converted = both.memos_converted = true;
  scrambled.key_changed = true;
  const Case cases[] = {
      {"records", records, "Records will be converted", "Records were converted"},
      {"memos", memos, "Memos will be converted", "Memos were converted"},
      {"both", both, "Records and memos will be converted", "Records and memos were converted"},
      {"owner keys differ", scrambled, "Records will be converted", "Records were converted"},
      {"unchanged", none, "Record layout has not changed", "Record layout did not change"},
  };
  for (const Case& c : cases) {
    PlanFacts facts = one_field("Johnson", "John", true, true);
    facts.flags = c.flags;
    // layout_verdict holds the plan's text, yet the report still gets the past tense, so the
    // report text is not copied from this field.
    facts.layout_verdict = c.plan_layout;
    EXPECT_EQ(plan_layout_verdict(facts, PlanWording::plan), c.plan_layout) << c.name;
    EXPECT_EQ(plan_layout_verdict(facts, PlanWording::report), c.report_layout) << c.name;
    // plan_text writes the report's layout verdict after its "Layout     : " label, and plan_json
    // puts the same text first in the layout object.
    EXPECT_TRUE(holds(plan_text(facts, PlanWording::report),
                      std::string("Layout     : ") + c.report_layout + "\n"))
        << c.name;
    EXPECT_TRUE(holds(plan_json(facts, PlanWording::report),
                      std::string("{\"verdict\": \"") + c.report_layout + "\""))
        << c.name;
  }
  PlanFacts facts = one_field("Johnson", "John", true, true);
  // The single changed field counts as 1 field; the plan says "would change", the report
  // "changed".
  EXPECT_EQ(plan_verdict(facts, PlanWording::plan), "values would change (1 field)");
  EXPECT_EQ(plan_verdict(facts, PlanWording::report), "values changed (1 field)");
  EXPECT_TRUE(
      holds(plan_text(facts, PlanWording::plan), "\nVerdict: values would change (1 field)\n"));
  EXPECT_TRUE(holds(plan_json(facts, PlanWording::plan),
                    "\"verdict\": \"values would change (1 field)\"\n"));
}

}  // namespace
}  // namespace tvor
