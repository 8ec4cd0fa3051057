// The plan and the report as one JSON document. Every key is always there
// (null where a fact is unknown or not measured), so a script reads the same
// shape from a plan, from a report, in create mode and with no memos or keys.
#include <charconv>
#include <cmath>
#include <cstdio>

#include "session/plan/plan_print.h"

namespace tvor {

// Every byte first goes through screen_text, which turns control bytes into "." and high bytes
// into UTF-8, so only the quote and the backslash still need escaping: a"b becomes "a\"b".
std::string plan_json_string(const std::string& bytes) {
  std::string out = "\"";
  for (char c : screen_text(bytes)) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

namespace {

std::string text_json(const std::string& bytes) {
  return plan_json_string(bytes);
}

// number = [ "-" ] int [ frac ] [ exp ], JSON's own grammar.
bool is_json_number(const std::string& t) {
  // One left-to-right scan; `digits` consumes a run of digits and tells whether it found any.
  // "-0.5e+3" passes; "012" fails because only the leading 0 is taken and the scan stops short of
  // the end; "12." fails for want of digits after the point.
  size_t i = 0;
  const size_t n = t.size();
  auto digits = [&] {
    const size_t from = i;
    while (i < n && t[i] >= '0' && t[i] <= '9') ++i;
    return i > from;
  };
  if (i < n && t[i] == '-') ++i;
  if (i < n && t[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < n && t[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == n;
}

// A number shown as text, as a JSON number: kept as shown when JSON takes it
// as it is ("12.50" keeps its places), otherwise read and written again;
// null when it is no finite number at all.
std::string number_json(const std::string& shown) {
  // Leading blanks are dropped first, so "   12.50" comes out as "12.50" with its places kept.
  std::string t = shown;
  while (!t.empty() && t.front() == ' ') t.erase(t.begin());
  if (is_json_number(t)) return t;
  // A leading plus is not JSON and from_chars does not take it either, so it is removed: "+5" is
  // read as 5 and written "5".
  if (!t.empty() && t.front() == '+') t.erase(t.begin());
  double value = 0;
  const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
  // Empty text, text with anything left after the number, or a value that is infinite or NaN gives
  // null; ".5" is read and written again as "0.5".
  if (t.empty() || error != std::errc() || end != t.data() + t.size() || !std::isfinite(value))
    return "null";
  char buffer[32];
  // to_chars writes the shortest text that reads back as the same double, which fits in the
  // 32-byte buffer.
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, written.ptr);
}

// Values of text fields stay JSON strings; all others go through number_json and may become null.
std::string value_json(const std::string& shown, bool text) {
  return text ? text_json(shown) : number_json(shown);
}

const char* bool_json(bool b) {
  return b ? "true" : "false";
}

// Any integer element type works; records 1, 5 and 9 give "[1, 5, 9]" and none gives "[]".
template <typename Number>
std::string records_json(const std::vector<Number>& records) {
  std::string out = "[";
  for (size_t i = 0; i < records.size(); ++i) out += (i ? ", " : "") + std::to_string(records[i]);
  return out + "]";
}

// "[\n    a,\n    b\n  ]" for a list of objects, "[]" when empty.
std::string list_json(const std::vector<std::string>& items) {
  // Each object gets its own line at four blanks, and the closing bracket lines up under the
  // two-blank top-level keys.
  if (items.empty()) return "[]";
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ",\n    " : "\n    ") + items[i];
  return out + "\n  ]";
}

// Each example holds the old value shown as the input field's kind and the new one as the output
// field's kind; a dropped array element has null as its new value.
std::string field_json(const PlanFieldRow& f) {
  std::string examples;
  for (const ValueExample& e : f.count.examples)
    examples += std::string(examples.empty() ? "" : ", ") +
                "{\"record\": " + std::to_string(e.record) +
                ", \"old\": " + value_json(e.old_value, f.input_text) +
                ", \"new\": " + (e.dropped ? "null" : value_json(e.new_value, f.output_text)) +
                ", \"element_dropped\": " + bool_json(e.dropped) + "}";
  // A new field has null as input, and a field the pass did not count has null for changed rather
  // than 0.
  return "{\"output\": " + text_json(f.output_name) +
         ", \"input\": " + (f.input_name.empty() ? "null" : text_json(f.input_name)) +
         ", \"conversion\": " + text_json(f.conversion) + ", \"counted\": " + bool_json(f.counted) +
         ", \"changed\": " + (f.counted ? std::to_string(f.count.changed) : "null") +
         ", \"examples\": [" + examples + "]}";
}

// A dropped field's examples carry the input value alone; with_value counts the records that held
// one.
std::string dropped_json(const PlanDroppedRow& d) {
  std::string examples;
  for (const ValueExample& e : d.count.examples)
    examples += std::string(examples.empty() ? "" : ", ") +
                "{\"record\": " + std::to_string(e.record) +
                ", \"value\": " + value_json(e.old_value, d.text) + "}";
  return "{\"input\": " + text_json(d.input_name) + ", \"type\": " + text_json(d.type) +
         ", \"with_value\": " + std::to_string(d.count.with_value) + ", \"examples\": [" +
         examples + "]}";
}

std::string key_json(const PlanKeyRow& k) {
  const KeyDuplicateCount& c = k.count;
  std::string examples;
  // Each example is one group of record numbers written as a number array.
  for (const std::vector<uint32_t>& group : c.examples)
    examples +=
        std::string(examples.empty() ? "" : ", ") + "{\"records\": " + records_json(group) + "}";
  // A KEY with DUP is not looked at for duplicates: its counts are unknown.
  return "{\"number\": " + std::to_string(c.key_number) + ", \"label\": " + text_json(c.label) +
         ", \"key_file\": " + text_json(k.key_file) + ", \"unique\": " + bool_json(c.unique) +
         ", \"entries\": " + std::to_string(c.entries) +
         ", \"duplicate_values\": " + (c.unique ? std::to_string(c.values) : "null") +
         ", \"duplicate_records\": " + (c.unique ? std::to_string(c.records) : "null") +
         ", \"examples\": [" + examples + "]}";
}

}  // namespace

// Builds the document key by key in a fixed order, each key on its own line at two blanks; the
// same facts give the same text whether plan or report.
std::string plan_json(const PlanFacts& facts, PlanWording wording) {
  const bool plan = wording == PlanWording::plan;
  std::string j = "{\n";
  // The schema number lets a script tell which shape of document it reads.
  j += "  \"schema\": " + std::to_string(PLAN_JSON_SCHEMA) + ",\n";
  j += std::string("  \"kind\": \"") + (plan ? "plan" : "report") + "\",\n";
  j += std::string("  \"create\": ") + bool_json(facts.create_mode) + ",\n";
  j += "  \"input\": " + (facts.create_mode ? std::string("null") : text_json(facts.input)) + ",\n";
  j += "  \"output\": " + text_json(facts.output) + ",\n";
  j += "  \"input_host\": " +
       (facts.input_host.empty() ? std::string("null") : text_json(facts.input_host)) + ",\n";
  j += "  \"output_host\": " +
       (facts.output_host.empty() ? std::string("null") : text_json(facts.output_host)) + ",\n";
  j += std::string("  \"replaces\": ") + bool_json(facts.replaces) + ",\n";
  // 0 unless this run empties an existing file; then null when the record count is unknown (-1),
  // else the count.
  j += "  \"replaced_records\": " +
       (!facts.empties_records()     ? std::string("0")
        : facts.replaced_records < 0 ? std::string("null")
                                     : std::to_string(facts.replaced_records)) +
       ",\n";
  j += "  \"records\": {\"read\": " + std::to_string(facts.records) +
       ", \"live\": " + std::to_string(facts.live_records) +
       ", \"deleted\": " + std::to_string(facts.deleted_records) + "},\n";
  const std::string layout = plan_layout_verdict(facts, wording);
  // The verdict is null in create mode; the flags are written in every case.
  j += "  \"layout\": {\"verdict\": " + (facts.create_mode ? "null" : text_json(layout)) +
       ", \"records_converted\": " + bool_json(facts.flags.records_converted) +
       ", \"memos_converted\": " + bool_json(facts.flags.memos_converted) +
       ", \"memos_copied\": " + bool_json(facts.flags.memos_copied) +
       ", \"memos_kept_by_link\": " + bool_json(facts.memos_kept_by_link) +
       ", \"new_memo_file\": " + bool_json(facts.flags.new_memo_file) +
       ", \"key_changed\": " + bool_json(facts.flags.key_changed) + "},\n";
  std::vector<std::string> items;
  for (const PlanFieldRow& f : facts.fields) items.push_back(field_json(f));
  j += "  \"fields\": " + list_json(items) + ",\n";
  items.clear();
  for (const PlanDroppedRow& d : facts.dropped) items.push_back(dropped_json(d));
  j += "  \"dropped_fields\": " + list_json(items) + ",\n";
  const MemoCounts& m = facts.memos;
  j += std::string("  \"memos\": {\"in_input\": ") + bool_json(facts.input_memos) +
       ", \"in_output\": " + bool_json(facts.output_memos) +
       ", \"read\": " + std::to_string(m.handled) + ", \"cut\": " + std::to_string(m.cut) +
       ", \"dropped\": " + std::to_string(m.dropped) +
       ", \"unreadable\": " + std::to_string(m.unreadable) +
       ", \"cut_examples\": " + records_json(m.cut_examples) +
       ", \"dropped_examples\": " + records_json(m.dropped_examples) +
       ", \"unreadable_examples\": " + records_json(m.unreadable_examples) + "},\n";
  items.clear();
  for (const PlanKeyRow& k : facts.keys) items.push_back(key_json(k));
  j += "  \"keys\": " + list_json(items) + ",\n";
  j += "  \"left_in_place\": [";
  for (size_t i = 0; i < facts.left_in_place.size(); ++i)
    j += (i ? ", " : "") + text_json(facts.left_in_place[i]);
  j += "],\n";
  // Free space is measured for a plan only; a report leaves it null.
  const SpaceNeed& s = facts.space;
  // Even in a plan, an unknown free space (-1) leaves free and enough null.
  const bool measured = plan && facts.free_bytes >= 0;
  j += "  \"space\": {\"data_file\": " + std::to_string(s.data_file) +
       ", \"memo_file\": " + std::to_string(s.memo_file) +
       ", \"key_files\": " + std::to_string(s.key_files) +
       ", \"sort_file\": " + std::to_string(s.sort_file) +
       ", \"total\": " + std::to_string(s.total()) +
       ", \"free\": " + (measured ? std::to_string(facts.free_bytes) : "null") +
       ", \"enough\": " + (measured ? bool_json(facts.enough_space()) : "null") + "},\n";
  j += "  \"duplicate_values\": " + std::to_string(facts.duplicate_values()) + ",\n";
  // values_change is true also when create mode empties a file that held records.
  j += std::string("  \"values_change\": ") + bool_json(facts.any_change()) + ",\n";
  // The same verdict sentence the text plan ends with.
  j += "  \"verdict\": " + text_json(plan_verdict(facts, wording)) + "\n";
  j += "}\n";
  return j;
}

}  // namespace tvor
