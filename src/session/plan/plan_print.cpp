/*
 * Turns PlanFacts into the text of a plan or a report, and supplies the verdict sentences and the
 * screen form of bytes that plan_json.cpp reuses. screen_text turns every byte of a DOS name or
 * value into printable text. plan_text writes its sections in a fixed order, with the verb chosen
 * by PlanWording: "would" for a plan, the past for a report. Sections with nothing in them
 * (left-out fields, hints, mapping, memos, keys) are left out, while the space line and the
 * verdict always close the text.
 */
#include "session/plan/plan_print.h"

#include <cstdio>

#include "platform/codepage437.h"
#include "runtime/dos/file_services.h"
#include "runtime/text/text_ops.h"
#include "session/screens/message_line.h"
#include "session/steps/layout_compare.h"

namespace tvor {

// Control bytes and 0x7F become ".", ASCII stays as it is, and bytes from 0x80 up go through code
// page 437 into UTF-8, so the result can be longer than the input.
std::string screen_text(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c < 0x20 || c == 0x7F)
      out += '.';
    else if (c < 0x80)
      out += static_cast<char>(c);
    else
      append_utf8(out, cp437_to_unicode(c));
  }
  return out;
}

namespace {

// Text values get quotes so blanks at their ends stay visible.
std::string shown(const std::string& value, bool text) {
  return text ? "\"" + screen_text(value) + "\"" : screen_text(value);
}

// plural(1, "record", "records") gives "1 record"; 0 and 2 take the plural form.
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

// " (/srv/data/CUST.DAT)": the host file beside its DOS name.
std::string host_shown(const std::string& host) {
  return host.empty() ? std::string() : " (" + host + ")";
}

}  // namespace

// Picks the first case that fits: a file emptied, then a new empty file, then no change, then the
// counts of what changes; duplicates and lack of space are appended after any of them.
std::string plan_verdict(const PlanFacts& facts, PlanWording wording) {
  const bool plan = wording == PlanWording::plan;
  std::string text;
  if (facts.empties_records()) {
    text +=
        screen_text(facts.output) +
        (facts.replaced_records > 0
             ? " (" + plural(static_cast<uint64_t>(facts.replaced_records), "record", "records") +
                   ")"
             : std::string()) +
        (plan ? " would be replaced by an empty file" : " was replaced by an empty file");
  } else if (facts.create_mode) {
    text += plan ? "a new empty file would be created; no value would change"
                 : "a new empty file was created";
  } else if (!facts.any_change()) {
    text += plan ? "no value would change" : "no value changed";
  } else {
    // Counts fields, not records: two changed fields and three cut memos read "values would change
    // (2 fields, 3 memos)".
    uint64_t fields = 0, dropped = 0;
    for (const PlanFieldRow& f : facts.fields) fields += f.count.changed != 0;
    for (const PlanDroppedRow& d : facts.dropped) dropped += d.count.with_value != 0;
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
  // enough_space is true when the free space is unknown, so only a measured shortfall adds this.
  if (plan && !facts.enough_space()) text += "; not enough free space";
  return text;
}

// A plan keeps the session's own text; a report works out the same choice again from the flags and
// puts it in the past, with any other verdict read as no layout change.
std::string plan_layout_verdict(const PlanFacts& facts, PlanWording wording) {
  if (facts.create_mode) return std::string();
  if (wording == PlanWording::plan) return facts.layout_verdict;
  // The same choice the session makes, told of a run that is over.
  const std::string_view verdict = layout_verdict(facts.flags);
  if (verdict == session_text::RECORDS_AND_MEMOS_CONVERTED)
    return "Records and memos were converted";
  if (verdict == session_text::RECORDS_CONVERTED) return "Records were converted";
  if (verdict == session_text::MEMOS_CONVERTED) return "Memos were converted";
  return "Record layout did not change";
}

std::string plan_text(const PlanFacts& facts, PlanWording wording) {
  const bool plan = wording == PlanWording::plan;
  std::string t;
  t +=
      plan ? "Plan of the restructure (nothing has been written)\n" : "Report of the restructure\n";
  if (facts.create_mode) {
    t += "Input file : none (a new file is created)\n";
  } else {
    t += "Input file : " + screen_text(facts.input) + host_shown(facts.input_host) + "\n";
  }
  t += "Output file: " + screen_text(facts.output) + host_shown(facts.output_host) +
       (facts.replaces ? (plan ? " (replaces the existing file)" : " (replaced the existing file)")
                       : " (new file)") +
       "\n";
  if (!facts.create_mode) {
    t += "Records    : " + std::to_string(facts.live_records) + " (" +
         plural(facts.deleted_records, "deleted record", "deleted records") + " apart)\n";
    t += "Layout     : " + plan_layout_verdict(facts, wording) + "\n";
    t += "             records converted " + yes(facts.flags.records_converted) +
         ", memos converted " + yes(facts.flags.memos_converted) + ", memos copied " +
         yes(facts.flags.memos_copied) + ", memos kept by link " + yes(facts.memos_kept_by_link) +
         ", key changed " + yes(facts.flags.key_changed) + "\n";
  }
  t += "Fields:\n";
  for (const PlanFieldRow& f : facts.fields) {
    // Columns are padded to 16, 22 and 30 characters so the rows line up.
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
      // The verb agrees with the count: "1 record changes", "3 records change".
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
      // Name padded to 16 and type to 30, then either "no values" or how many records lose a
      // value.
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
  if (!facts.hints.empty()) {
    t += "Hints:\n";
    for (const PlanHint& h : facts.hints) t += "  " + screen_text(h.text) + "\n";
  }
  if (!facts.mapping_lines.empty()) {
    // As a mapping file takes it, so the same mapping can be given again
    // (--mapping=FILE); each entry says how it was chosen.
    t += "Mapping (for --mapping=FILE):\n";
    for (size_t i = 0; i < facts.mapping_lines.size(); ++i) {
      std::string line = "  " + screen_text(facts.mapping_lines[i]);
      // The first mapping line is the "[LABEL]" line, so line i belongs to field i-1; the "# ..."
      // tail is a comment to a mapping file, so the block still reads back as one.
      if (i >= 1 && i - 1 < facts.fields.size())
        line = padded(line, 38) + " # " + facts.fields[i - 1].chosen_by;
      t += line + "\n";
    }
  }
  // Memo counts are shown whenever either layout has memos, even when every count is zero.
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
      // A KEY with DUP is not looked at for duplicates, so it shows "DUP" and no counts.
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
  // One line per key or memo file of the output's family that the new layout leaves unused.
  for (const std::string& name : facts.left_in_place)
    t += "Other file : " + screen_text(name) + " left in place, not part of the new layout\n";
  const SpaceNeed& s = facts.space;
  t += "Space      : " + std::to_string(s.total()) + " bytes " + (plan ? "needed" : "used") +
       " (data " + std::to_string(s.data_file) + ", memos " + std::to_string(s.memo_file) +
       ", keys " + std::to_string(s.key_files) + ", sort " + std::to_string(s.sort_file) + ")";
  // Free space belongs to a plan only; a report tells the bytes used and nothing of what is free.
  if (plan)
    t += facts.free_bytes < 0 ? ", free space unknown"
                              : ", " + std::to_string(facts.free_bytes) + " bytes free";
  t += "\n";
  t += "Verdict: " + plan_verdict(facts, wording) + "\n";
  return t;
}

}  // namespace tvor
