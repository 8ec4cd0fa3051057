/*
 * Turns a program's checked files into the plan of the whole program, as text or as one JSON
 * document. program_file_facts decides which files have a plan: plan steps, a verdict that writes,
 * and a pass that was planned without failing; every other file gets a short note in the text and
 * null in the JSON. The same facts decide whether values would change, per file in the table and
 * the JSON, and for the program in its verdict and exit code. program_verdict puts refusals first
 * and then names only the refused labels.
 */
#include "session/program/program_print.h"

#include "runtime/text/text_ops.h"
#include "session/plan/plan_print.h"
#include "session/plan/plan_steps.h"

namespace tvor {
namespace {

// 0 gives "0 files", 1 gives "1 file", 2 gives "2 files".
std::string files_count(size_t n) {
  return std::to_string(n) + (n == 1 ? " file" : " files");
}

size_t count_of(const std::vector<std::unique_ptr<ProgramFile>>& files, FileVerdict verdict) {
  size_t n = 0;
  for (const auto& f : files) n += f->verdict == verdict ? 1 : 0;
  return n;
}

bool file_values_change(const ProgramFile& file) {
  const PlanFacts* facts = program_file_facts(file);
  // A file without facts counts as changing no value.
  return facts != nullptr && facts->any_change();
}

// What a file without a plan of its own says in its section.
std::string section_note(const ProgramFile& file) {
  switch (file.verdict) {
    case FileVerdict::up_to_date:
      return "Its layout and keys are as declared: left as it is, no key file rebuilt.\n";
    case FileVerdict::missing:
      return "No data file: left alone (--create makes an empty one).\n";
    case FileVerdict::refused:
      return "Refused: " + file.reason + "\n";
    case FileVerdict::restructure:
    case FileVerdict::create:
      break;
  }
  // Reached only by a file to restructure or create whose pass left no facts; with no reason kept,
  // the input is taken as not read to its end.
  return "No plan: " +
         (file.reason.empty() ? std::string("the input could not be read to its end")
                              : file.reason) +
         "\n";
}

// A writing file gets its change note, as "to restructure, values would change"; the other
// verdicts stay bare.
std::string table_verdict(const ProgramFile& file) {
  std::string text(verdict_text(file.verdict));
  if (file.writes())
    text += file_values_change(file) ? ", values would change" : ", no value changes";
  return text;
}

}  // namespace

const PlanFacts* program_file_facts(const ProgramFile& file) {
  const auto* plan = dynamic_cast<const PlanSteps*>(file.steps.get());
  // In a real run the cast gives null, so no file has facts there.
  if (plan == nullptr || !file.writes() || !plan->planned() || plan->failed()) return nullptr;
  return &plan->facts();
}

bool program_values_change(const std::vector<std::unique_ptr<ProgramFile>>& files) {
  for (const auto& f : files)
    if (file_values_change(*f)) return true;
  return false;
}

std::string program_verdict(const std::vector<std::unique_ptr<ProgramFile>>& files) {
  const size_t refused = count_of(files, FileVerdict::refused);
  // With any refusal the counts are dropped: CUST and ORD refused give "refused: 2 files cannot be
  // restructured (CUST, ORD); nothing would be written".
  if (refused != 0) {
    std::string labels;
    for (const auto& f : files)
      if (f->verdict == FileVerdict::refused) labels += (labels.empty() ? "" : ", ") + f->label;
    return "refused: " + files_count(refused) + " cannot be restructured (" + labels +
           "); nothing would be written";
  }
  std::string text;
  // Verdicts with no file are left out: 2 to restructure, 0 to create and 1 missing give "2 to
  // restructure, 1 missing".
  auto add = [&](FileVerdict verdict, const char* words) {
    const size_t n = count_of(files, verdict);
    if (n != 0) text += (text.empty() ? "" : ", ") + std::to_string(n) + " " + words;
  };
  add(FileVerdict::restructure, "to restructure");
  add(FileVerdict::create, "to create");
  add(FileVerdict::up_to_date, "up to date");
  add(FileVerdict::missing, "missing");
  size_t changing = 0;
  for (const auto& f : files) changing += file_values_change(*f) ? 1 : 0;
  text += changing == 0 ? "; no value would change"
                        : "; values would change in " + files_count(changing);
  return text;
}

std::string program_plan_text(const std::string& source,
                              const std::vector<std::unique_ptr<ProgramFile>>& files) {
  std::string t = "Program    : " + source + " (" + files_count(files.size()) + ")\n";
  for (const auto& f : files) {
    t += "\n== " + f->label + ": " + (f->data_name.empty() ? "(no data file)" : f->data_name) +
         " (" + std::string(verdict_text(f->verdict)) + ") ==\n";
    const PlanFacts* facts = program_file_facts(*f);
    t += facts != nullptr ? plan_text(*facts, PlanWording::plan) : section_note(*f);
  }
  t += "\nFiles:\n";
  for (const auto& f : files) {
    // Label and data name are padded to 16 and 24 characters; "-" stands for a data file that is
    // not known.
    std::string line = "  " + padded(f->label, 16) + " " +
                       padded(f->data_name.empty() ? "-" : f->data_name, 24) + " " +
                       table_verdict(*f);
    t += line + "\n";
  }
  t += "Verdict: " + program_verdict(files) + "\n";
  return t;
}

std::string program_plan_json(const std::string& source,
                              const std::vector<std::unique_ptr<ProgramFile>>& files) {
  std::string j = "{\n  \"schema\": " + std::to_string(PLAN_JSON_SCHEMA) +
                  ",\n  \"kind\": \"program plan\",\n  \"source\": " + plan_json_string(source) +
                  ",\n  \"files\": [";
  for (size_t i = 0; i < files.size(); ++i) {
    const ProgramFile& f = *files[i];
    const PlanFacts* facts = program_file_facts(f);
    std::string plan = facts != nullptr ? plan_json(*facts, PlanWording::plan) : "null";
    while (!plan.empty() && plan.back() == '\n') plan.pop_back();
    // A comma goes before every file's object but the first.
    j += std::string(i ? "," : "") + "\n    {\"label\": " + plan_json_string(f.label) +
         ", \"data_file\": " + (f.data_name.empty() ? "null" : plan_json_string(f.data_name)) +
         ", \"verdict\": " + plan_json_string(std::string(verdict_text(f.verdict))) +
         ", \"reason\": " +
         (f.verdict == FileVerdict::refused ? plan_json_string(f.reason) : "null") +
         ", \"values_change\": " + (file_values_change(f) ? "true" : "false") +
         ",\n     \"plan\": " + plan + "}";
  }
  // An empty list closes as [] on the same line.
  j += files.empty() ? "],\n" : "\n  ],\n";
  j +=
      "  \"counts\": {\"up_to_date\": " + std::to_string(count_of(files, FileVerdict::up_to_date)) +
      ", \"restructure\": " + std::to_string(count_of(files, FileVerdict::restructure)) +
      ", \"create\": " + std::to_string(count_of(files, FileVerdict::create)) +
      ", \"missing\": " + std::to_string(count_of(files, FileVerdict::missing)) +
      ", \"refused\": " + std::to_string(count_of(files, FileVerdict::refused)) + "},\n";
  j += std::string("  \"values_change\": ") + (program_values_change(files) ? "true" : "false") +
       ",\n";
  j += "  \"verdict\": " + plan_json_string(program_verdict(files)) + "\n}\n";
  return j;
}

}  // namespace tvor
