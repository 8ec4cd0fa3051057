/*
 * Renders PlanFacts as text for people and as one JSON document, in either plan or report wording.
 * Every screen byte passes through readable, which maps code page 437 to UTF-8 and control codes
 * to dots. json_string then quotes the result and escapes only quote and backslash. plan_verdict
 * builds the one-sentence summary, which is reused as the text's last line and as the JSON
 * "verdict" value. Both renderers follow much the same order: files, records, layout, fields,
 * dropped fields, memos, keys, other files, space. The text leaves out the sections it finds
 * empty, while the JSON always writes them.
 */
#include "session/plan_print.h"

#include <cstdio>

#include "platform/codepage437.h"
#include "runtime/file_services.h"
#include "runtime/text_ops.h"

namespace tvor {
namespace {

// Screen characters as UTF-8; control codes as ".".
std::string readable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    // Bytes below 0x20 and DEL become '.', ASCII passes through unchanged, and bytes from 0x80 up
    // are looked up in code page 437 and appended as UTF-8.
    if (c < 0x20 || c == 0x7F)
      out += '.';
    else if (c < 0x80)
      out += static_cast<char>(c);
    else
      append_utf8(out, cp437_to_unicode(c));
  }
  return out;
}

// Values of text fields are wrapped in quotes; others are shown bare.
std::string shown(const std::string& value, bool text) {
  return text ? "\"" + readable(value) + "\"" : readable(value);
}

// Only a count of exactly 1 takes the singular: "1 record", but "0 records" and "2 records".
std::string plural(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string yes(bool b) {
  return b ? "yes" : "no";
}

std::string records_list(const std::vector<uint32_t>& records) {
  std::string text;
  for (uint32_t r : records) text += (text.empty() ? "" : ", ") + std::to_string(r);
  return text;
}

// Only quote and backslash need escaping, because readable has already turned every byte below
// 0x20 into '.'.
std::string json_string(const std::string& bytes) {
  std::string text = readable(bytes);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string json_records(const std::vector<uint32_t>& records) {
  std::string out = "[";
  for (size_t i = 0; i < records.size(); ++i) out += (i ? "," : "") + std::to_string(records[i]);
  return out + "]";
}

const char* json_bool(bool b) {
  return b ? "true" : "false";
}

}  // namespace

std::string plan_verdict(const PlanFacts& facts, PlanWording wording) {
  const bool plan = wording == PlanWording::plan;
  std::string text = "Verdict: ";
  // The cases are chosen in order: emptied records first, then create mode, then no change, then
  // the change counts. Duplicates and space are appended to whichever case was chosen.
  if (facts.empties_records()) {
    text += facts.output +
            (facts.replaced_records > 0
                 ? " (" + plural(static_cast<uint64_t>(facts.replaced_records), "record", "records") + ")"
                 : std::string()) +
            (plan ? " would be replaced by an empty file" : " was replaced by an empty file");
  } else if (facts.create_mode) {
    text += plan ? "a new empty file would be created; no value would change"
                 : "a new empty file was created";
  } else if (!facts.any_change()) {
    text += plan ? "no value would change" : "no value changed";
  } else {
    uint64_t fields = 0, dropped = 0;
    // Each field counts once however many records it changes. Fields changing in 3 and 0 records,
    // plus one dropped field with values, give "values would change (1 field, 1 dropped field)".
    for (const PlanFieldRow& f : facts.fields) fields += f.count.changed != 0;
    for (const PlanDroppedRow& d : facts.dropped) dropped += d.count.with_value != 0;
    // Memos read without change are not counted; only cut, dropped and unreadable ones are.
    const uint64_t memos = facts.memos.cut + facts.memos.dropped + facts.memos.unreadable;
    std::string parts;
    auto add = [&parts](uint64_t n, const char* one, const char* many) {
      if (n == 0) return;
      parts += (parts.empty() ? "" : ", ") + plural(n, one, many);
    };
    add(fields, "field", "fields");
    add(dropped, "dropped field", "dropped fields");
    add(memos, "memo", "memos");
    text += (plan ? "values would change (" : "values changed (") + parts + ")";
  }
  const uint64_t duplicates = facts.duplicate_values();
  if (duplicates != 0)
    text += std::string("; ") + plural(duplicates, "duplicate key value", "duplicate key values") +
            (plan ? " would be reported" : " reported");
  // Free space is judged only for a plan; a report says nothing of it.
  if (plan && !facts.enough_space()) text += "; not enough free space";
  return text;
}

std::string plan_text(const PlanFacts& facts, PlanWording wording) {
  const bool plan = wording == PlanWording::plan;
  std::string t;
  t +=
      plan ? "Plan of the restructure (nothing has been written)\n" : "Report of the restructure\n";
  if (facts.create_mode) {
    t += "Input file : none (a new file is created)\n";
  } else {
    t += "Input file : " + facts.input + "\n";
  }
  t += "Output file: " + facts.output +
       (facts.replaces ? (plan ? " (replaces the existing file)" : " (replaced the existing file)")
                       : " (new file)") +
       "\n";
  if (!facts.create_mode) {
    // The live count comes with the deleted records in parentheses, e.g. "120 (1 deleted record
    // apart)".
    t += "Records    : " + std::to_string(facts.live_records) + " (" +
         plural(facts.deleted_records, "deleted record", "deleted records") + " apart)\n";
    t += "Layout     : " + facts.layout_verdict + "\n";
    t += "             records converted " + yes(facts.flags.records_converted) +
         ", memos converted " + yes(facts.flags.memos_converted) + ", memos copied " +
         yes(facts.flags.memos_copied) + ", memos kept by link " + yes(facts.memos_kept_by_link) +
         ", key changed " + yes(facts.flags.key_changed) + "\n";
  }
  t += "Fields:\n";
  for (const PlanFieldRow& f : facts.fields) {
    // Names and conversion are padded to widths 16, 22 and 30 so the rows line up. The status
    // follows, chosen in order: new field, not counted, no change, or the count.
    std::string line = "  " + padded(f.output_name, 16) + " " +
                       padded(f.input_name.empty() ? "(New Field)" : "from " + f.input_name, 22) +
                       " " + padded(f.conversion, 30);
    if (f.input_name.empty()) {
      line += " new";
    } else if (!f.counted) {
      line += " (counted on its fields)";
    } else if (f.count.changed == 0) {
      line += " no change";
    } else {
      // The verb agrees with the count: "1 record changes", "2 records change".
      line += " " + plural(f.count.changed, "record changes", "records change");
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    t += line + "\n";
    for (const ValueExample& e : f.count.examples)
      t += "      record " + std::to_string(e.record) + ": " + shown(e.old_value, f.input_text) +
           " -> " +
           (e.dropped ? std::string("(element dropped)") : shown(e.new_value, f.output_text)) +
           "\n";
  }
  if (!facts.dropped.empty()) {
    t += "Input fields left out:\n";
    for (const PlanDroppedRow& d : facts.dropped) {
      std::string line = "  " + padded(d.input_name, 16) + " " + padded(d.type, 30) + " ";
      line += d.count.with_value == 0
                  ? "no values"
                  : plural(d.count.with_value, "record holds a value", "records hold a value") +
                        (plan ? " that would be dropped" : " that was dropped");
      t += line + "\n";
      for (const ValueExample& e : d.count.examples)
        t += "      record " + std::to_string(e.record) + ": " + shown(e.old_value, d.text) + "\n";
    }
  }
  // The memo line appears only when either file has memos.
  if (facts.input_memos || facts.output_memos) {
    const MemoCounts& m = facts.memos;
    t += "Memos      : " + std::to_string(m.handled) + " read, " + std::to_string(m.cut) +
         " cut, " + std::to_string(m.dropped) + " dropped, " + std::to_string(m.unreadable) +
         " unreadable\n";
    if (!m.cut_examples.empty()) t += "      cut in records " + records_list(m.cut_examples) + "\n";
    if (!m.dropped_examples.empty())
      t += "      dropped in records " + records_list(m.dropped_examples) + "\n";
    if (!m.unreadable_examples.empty())
      t += "      unreadable in records " + records_list(m.unreadable_examples) + "\n";
  }
  if (!facts.keys.empty()) {
    t += "Keys:\n";
    for (const PlanKeyRow& k : facts.keys) {
      const KeyDuplicateCount& c = k.count;
      std::string line = "  " + padded(c.label, 16) + " " + padded(k.key_file, 16) + " " +
                         plural(c.entries, "entry", "entries");
      // A key that allows duplicates is marked DUP without duplicate counts on its line. Its
      // example groups are still listed below.
      if (!c.unique) {
        line += ", DUP";
      } else if (c.values == 0) {
        line += ", no duplicates";
      } else {
        line += ", " + plural(c.values, "duplicate value", "duplicate values") + " in " +
                plural(c.records, "record", "records");
      }
      t += line + "\n";
      for (const std::vector<uint32_t>& g : c.examples)
        t += "      records " + records_list(g) + "\n";
    }
  }
  for (const std::string& name : facts.left_in_place)
    t += "Other file : " + name + " left in place, not part of the new layout\n";
  const SpaceNeed& s = facts.space;
  t += "Space      : " + std::to_string(s.total()) + " bytes " + (plan ? "needed" : "used") +
       " (data " + std::to_string(s.data_file) + ", memos " + std::to_string(s.memo_file) +
       ", keys " + std::to_string(s.key_files) + ", sort " + std::to_string(s.sort_file) + ")";
  // Free space is shown only in a plan. A negative free_bytes is shown as unknown.
  if (plan)
    t += facts.free_bytes < 0 ? ", free space unknown"
                              : ", " + std::to_string(facts.free_bytes) + " bytes free";
  t += "\n";
  t += plan_verdict(facts, wording) + "\n";
  return t;
}

std::string plan_json(const PlanFacts& facts, PlanWording wording) {
  const bool plan = wording == PlanWording::plan;
  std::string j = "{\n";
  j += std::string("  \"kind\": \"") + (plan ? "plan" : "report") + "\",\n";
  j += std::string("  \"create\": ") + json_bool(facts.create_mode) + ",\n";
  j += "  \"input\": " + (facts.create_mode ? std::string("null") : json_string(facts.input)) +
       ",\n";
  j += "  \"output\": " + json_string(facts.output) + ",\n";
  j += std::string("  \"replaces\": ") + json_bool(facts.replaces) + ",\n";
  // replaced_records appears only in create mode over an existing file. A negative count is
  // written as null.
  if (facts.create_mode && facts.replaces)
    j += "  \"replaced_records\": " +
         (facts.replaced_records < 0 ? std::string("null") : std::to_string(facts.replaced_records)) +
         ",\n";
  j += "  \"records\": {\"read\": " + std::to_string(facts.records) +
       ", \"live\": " + std::to_string(facts.live_records) +
       ", \"deleted\": " + std::to_string(facts.deleted_records) + "},\n";
  j += "  \"layout\": {\"verdict\": " + json_string(facts.layout_verdict) +
       ", \"records_converted\": " + json_bool(facts.flags.records_converted) +
       ", \"memos_converted\": " + json_bool(facts.flags.memos_converted) +
       ", \"memos_copied\": " + json_bool(facts.flags.memos_copied) +
       ", \"memos_kept_by_link\": " + json_bool(facts.memos_kept_by_link) +
       ", \"new_memo_file\": " + json_bool(facts.flags.new_memo_file) +
       ", \"key_changed\": " + json_bool(facts.flags.key_changed) + "},\n";
  j += "  \"fields\": [";
  for (size_t i = 0; i < facts.fields.size(); ++i) {
    const PlanFieldRow& f = facts.fields[i];
    // Each element starts on its own indented line; only later elements are preceded by a comma.
    j += i ? ",\n    " : "\n    ";
    j += "{\"output\": " + json_string(f.output_name) + ", \"input\": " +
         (f.input_name.empty() ? std::string("null") : json_string(f.input_name)) +
         ", \"conversion\": " + json_string(f.conversion) +
         ", \"counted\": " + json_bool(f.counted) +
         ", \"changed\": " + std::to_string(f.count.changed) + ", \"examples\": [";
    for (size_t k = 0; k < f.count.examples.size(); ++k) {
      const ValueExample& e = f.count.examples[k];
      j += (k ? ", " : "") + std::string("{\"record\": ") + std::to_string(e.record) +
           ", \"old\": " + json_string(e.old_value) +
           ", \"new\": " + (e.dropped ? std::string("null") : json_string(e.new_value)) + "}";
    }
    j += "]}";
  }
  // An empty array closes as "[]" on the same line; a filled one closes on its own line.
  j += facts.fields.empty() ? "],\n" : "\n  ],\n";
  j += "  \"dropped_fields\": [";
  for (size_t i = 0; i < facts.dropped.size(); ++i) {
    const PlanDroppedRow& d = facts.dropped[i];
    j += i ? ",\n    " : "\n    ";
    j += "{\"input\": " + json_string(d.input_name) + ", \"type\": " + json_string(d.type) +
         ", \"with_value\": " + std::to_string(d.count.with_value) + ", \"examples\": [";
    for (size_t k = 0; k < d.count.examples.size(); ++k) {
      const ValueExample& e = d.count.examples[k];
      // A left-out field's examples carry only the old value, under "value".
      j += (k ? ", " : "") + std::string("{\"record\": ") + std::to_string(e.record) +
           ", \"value\": " + json_string(e.old_value) + "}";
    }
    j += "]}";
  }
  j += facts.dropped.empty() ? "],\n" : "\n  ],\n";
  const MemoCounts& m = facts.memos;
  // Unlike the text, the memo object is written even when neither file has memos.
  j += "  \"memos\": {\"read\": " + std::to_string(m.handled) +
       ", \"cut\": " + std::to_string(m.cut) + ", \"dropped\": " + std::to_string(m.dropped) +
       ", \"unreadable\": " + std::to_string(m.unreadable) +
       ", \"cut_examples\": " + json_records(m.cut_examples) +
       ", \"dropped_examples\": " + json_records(m.dropped_examples) +
       ", \"unreadable_examples\": " + json_records(m.unreadable_examples) + "},\n";
  j += "  \"keys\": [";
  for (size_t i = 0; i < facts.keys.size(); ++i) {
    const KeyDuplicateCount& c = facts.keys[i].count;
    j += i ? ",\n    " : "\n    ";
    j += "{\"number\": " + std::to_string(c.key_number) + ", \"label\": " + json_string(c.label) +
         ", \"key_file\": " + json_string(facts.keys[i].key_file) +
         ", \"unique\": " + json_bool(c.unique) + ", \"entries\": " + std::to_string(c.entries) +
         ", \"duplicate_values\": " + std::to_string(c.values) +
         ", \"duplicate_records\": " + std::to_string(c.records) + ", \"examples\": [";
    for (size_t k = 0; k < c.examples.size(); ++k)
      j += (k ? ", " : "") + json_records(c.examples[k]);
    j += "]}";
  }
  j += facts.keys.empty() ? "],\n" : "\n  ],\n";
  j += "  \"left_in_place\": [";
  for (size_t i = 0; i < facts.left_in_place.size(); ++i)
    j += (i ? ", " : "") + json_string(facts.left_in_place[i]);
  j += "],\n";
  const SpaceNeed& s = facts.space;
  j += "  \"space\": {\"data_file\": " + std::to_string(s.data_file) +
       ", \"memo_file\": " + std::to_string(s.memo_file) +
       ", \"key_files\": " + std::to_string(s.key_files) +
       ", \"sort_file\": " + std::to_string(s.sort_file) +
       ", \"needed\": " + std::to_string(s.total()) + ", \"free\": " +
       (facts.free_bytes < 0 ? std::string("null") : std::to_string(facts.free_bytes)) +
       ", \"enough\": " + json_bool(facts.enough_space()) + "},\n";
  j += std::string("  \"values_change\": ") + json_bool(facts.any_change()) + ",\n";
  // The same verdict sentence that ends the text.
  j += "  \"verdict\": " + json_string(plan_verdict(facts, wording)) + "\n";
  j += "}\n";
  return j;
}

}  // namespace tvor
