#include "session/program/program_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "compiler/compiler.h"
#include "datafile/family/family_backup.h"
#include "datafile/keys/key_collect.h"
#include "datafile/messages.h"
#include "platform/ascii_case.h"
#include "platform/cpu_count.h"
#include "platform/secret_wipe.h"
#include "platform/signals.h"
#include "runtime/dos/file_services.h"
#include "runtime/memory/record_list.h"
#include "runtime/text/text_ops.h"
#include "runtime/threads/side_by_side.h"
#include "session/plan/plan_steps.h"
#include "session/program/program_print.h"
#include "session/screens/message_line.h"
#include "session/steps/session_driver.h"

namespace tvor {
namespace {

using Files = std::vector<std::unique_ptr<ProgramFile>>;

// The least sort area a file gets when many are written at once.
constexpr uint32_t MIN_FILE_SORT_BUDGET = 4u * 1024 * 1024;

// The source as the steps name it: ".TAL" added, the full DOS name. "" when
// it is not there.
std::string program_source(const std::string& given) {
  std::string name = trimmed(given);
  if (name.empty()) return "";
  if (name_part(name).find('.') == std::string::npos) name += ".TAL";
  std::string full;
  if (full_path(name, full) != 0 || file_exists(full) != 1) return "";
  return full;
}

// The FILE labels of the source in declaration order (trailing blanks cut),
// from a compile that writes no error file and shows nothing. -1 when the
// source cannot be read.
int program_labels(const std::string& source, std::vector<std::string>& labels) {
  CompileRequest request;
  request.source_path = source;
  CompileOptions options;
  options.write_error_file = false;
  DeclarationTables tables;
  CompileResult result;
  if (compile(request, tables, result, options) != 0) {
    tables.release();
    return -1;
  }
  const FixedList& list = tables.file_label_list;
  for (uint32_t i = 1; i <= list.count; ++i) {
    uint32_t position = i;
    const ListNode node = list_at(list, position);
    const char* text = reinterpret_cast<const char*>(list_element(list, node));
    std::string label(text, strnlen(text, FILE_LABEL_SIZE));
    rtrim(label);
    labels.push_back(label);
  }
  tables.release();
  return 0;
}

// The environment variable's name part for a label: upper case, ":" as "_".
std::string owner_variable_of(const std::string& label) {
  std::string name = upper_ascii(label);
  std::replace(name.begin(), name.end(), ':', '_');
  return name;
}

// The set was committed but not every family went in: the recovery puts
// them in place at the next opening. (A journal of a set never committed
// only has its work files deleted then: those files are unchanged.)
bool left_to_recovery(const std::vector<ProgramFile*>& writers) {
  for (const ProgramFile* f : writers)
    if (inspect_family_replacement(f->data_name) == JournalState::waiting) return true;
  return false;
}

void write_line(const ProgramFile& file, std::string_view text) {
  write_error_line(file.label + ": " + std::string(text));
}

// Closes every file and lets every lock go; a file whose final stage did not
// finish loses its work files. Then the warnings each file gathered.
void clean_up_all(Files& files) {
  for (auto& f : files) {
    if (!f->steps) continue;
    f->steps->clean_up(f->state);
    for (const std::string& warning : f->state.messages.kept_warnings())
      write_line(*f, "warning: " + warning);
  }
}

std::string seconds_since(std::chrono::steady_clock::time_point start) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  return text;
}

// The plan: every file's pass side by side, then the text or JSON.
int plan_program(const std::string& source, Files& files, unsigned jobs,
                 const RunOptions& options) {
  std::vector<ProgramFile*> passes;
  for (auto& f : files)
    if (f->writes()) passes.push_back(f.get());
  SideBySide side;
  side.run(passes.size(), jobs, [&](size_t i) { return write_program_file(*passes[i]); });
  bool complete = true;
  for (ProgramFile* f : passes) {
    const auto* plan = dynamic_cast<const PlanSteps*>(f->steps.get());
    if (plan == nullptr || !plan->planned() || plan->failed()) complete = false;
  }
  write_text(1, options.json ? program_plan_json(source, files) : program_plan_text(source, files));
  for (auto& f : files)
    if (f->steps) f->steps->clean_up(f->state);
  for (const auto& f : files)
    if (f->verdict == FileVerdict::refused) return EXIT_SESSION_FAILED;
  if (!complete) return EXIT_SESSION_FAILED;
  return program_values_change(files) ? EXIT_PLAN_CHANGES : EXIT_NORMAL;
}

// The run: the files written side by side, then put in place as one.
int write_program(const std::string& source, Files& files, unsigned jobs, SideBySide& side,
                  const RunOptions& options, FamilyBackup* backup) {
  const auto started = std::chrono::steady_clock::now();
  std::vector<ProgramFile*> writers;
  for (auto& f : files)
    if (f->writes()) writers.push_back(f.get());
  const std::string unchanged = "tvor: interrupted; every data file of " + source + " unchanged\n";
  guard_against_break(true);
  set_break_message(unchanged);
  forget_file_failure();
  const size_t failed = side.run(writers.size(), jobs, [&](size_t i) {
    return break_requested() ? -1 : write_program_file(*writers[i]);
  });
  if (break_requested()) {
    clean_up_all(files);
    guard_against_break(false);
    write_text(2, unchanged);
    return EXIT_BREAK;
  }
  if (failed != NO_TASK_FAILED) {
    write_line(*writers[failed], writers[failed]->reason);
    clean_up_all(files);
    guard_against_break(false);
    write_error_line("nothing was put in place: every data file of " + source + " is unchanged");
    return EXIT_FINAL_STAGE_FAILED;
  }
  int placed = 0;
  if (!writers.empty()) {
    std::vector<FamilyCut> cuts;
    for (ProgramFile* f : writers) cuts.push_back(f->cut);
    // --backup: every old family kept before the first rename, or none
    // renamed.
    bool kept = true;
    if (backup != nullptr) {
      for (const FamilyCut& cut : cuts)
        if (kept && backup->keep(cut.data_name, cut.renames, cut.removals) != 0) kept = false;
      if (kept && backup->finish() != 0) kept = false;
    }
    if (!kept) {
      const std::string why = backup->why();
      backup->discard();
      clean_up_all(files);
      guard_against_break(false);
      write_error_line(std::string(session_text::CANNOT_BACK_UP) + ": " + why +
                       "; every data file of " + source + " is unchanged");
      return EXIT_FINAL_STAGE_FAILED;
    }
    placed = put_family_set_in_place(cuts, program_journal_name(cuts.front().data_name));
    for (ProgramFile* f : writers) family_cut_placed(f->steps->files(), placed);
  }
  const bool pending = placed < 0 && left_to_recovery(writers);
  // A break from here on finds the set where it stands.
  const std::string where =
      placed >= 0 ? "every data file of " + source + " restructured"
      : pending
          ? "the new files of " + source + " go in at the next opening of any of them"
          : "every data file of " + source + " unchanged";
  set_break_message("tvor: interrupted; " + where + "\n");
  if (placed >= 0)
    for (ProgramFile* f : writers) f->steps->batch_warnings(f->state);
  clean_up_all(files);
  guard_against_break(false);
  // Nothing renamed: a backup of files still in place would only stand in
  // the next run's way. Once the set is committed it is the way back.
  if (placed < 0 && !pending && backup != nullptr) backup->discard();
  if (placed < 0) {
    write_error_line(std::string(MSG_CANNOT_RENAME) + ": " + where);
    return EXIT_FINAL_STAGE_FAILED;
  }
  if (break_requested()) {
    // It came too late to stop the set: the files are in place.
    write_error_line("interrupted; " + where);
    return EXIT_BREAK;
  }
  for (const auto& f : files)
    if (f->verdict == FileVerdict::missing)
      write_line(*f,
                 "warning: " + f->data_name + " does not exist: left alone (--create makes it)");
  if (options.progress) {
    size_t written = writers.size();
    write_error_line(std::to_string(files.size()) + " files of " + source + ": " +
                     std::to_string(written) + " written, " +
                     std::to_string(files.size() - written) + " left as they are; done in " +
                     seconds_since(started));
  }
  return EXIT_SESSION_DONE;
}

}  // namespace

ProgramOwnerIds::~ProgramOwnerIds() {
  for (auto& [label, id] : by_label) wipe_secret(id);
}

int run_program(StartValues& start, const RunOptions& options, const ProgramOwnerIds& owner_ids) {
  const std::string source = program_source(start.source);
  if (source.empty()) {
    write_error_line("Source file " + trimmed(start.source) + " not found");
    wipe_secret(start.owner_id);
    return EXIT_SESSION_FAILED;
  }
  std::vector<std::string> labels;
  if (program_labels(source, labels) != 0 || labels.empty()) {
    write_error_line(source + " declares no FILE label");
    wipe_secret(start.owner_id);
    return EXIT_SESSION_FAILED;
  }
  if (options.mapping.any()) {
    // A section for a label the source lacks would never be used: a typo.
    MappingRefusal refusal;
    if (check_mapping_sections(options.mapping, labels, source, refusal) != 0) {
      write_error_line(refusal.why);
      wipe_secret(start.owner_id);
      return EXIT_SESSION_FAILED;
    }
  }
  unsigned jobs = options.jobs != 0 ? options.jobs : usable_cores();
  jobs = std::min(jobs, MAX_PROGRAM_JOBS);
  SideBySide side;
  ProgramContext context;
  context.source = source;
  context.plan = options.plan;
  context.create = options.create;
  context.progress = options.progress;
  if (options.mapping.any()) context.mapping = &options.mapping;
  context.stop = [&side] { return side.stopped(); };
  // One budget for every sort area of the run: the files written at once
  // share what one file's conversion takes alone.
  context.sort_budget = std::max(MIN_FILE_SORT_BUDGET, COLLECTION_SORT_BUDGET / jobs);
  const std::string& common_id = start.owner_id;
  context.owner_id = [&](const std::string& label) {
    const std::string variable = owner_variable_of(label);
    for (const auto& [name, id] : owner_ids.by_label)
      if (name == variable) return id;
    return common_id;
  };

  Files files;
  std::vector<std::string> taken;
  for (size_t i = 0; i < labels.size(); ++i) {
    auto file = std::make_unique<ProgramFile>();
    file->label = labels[i];
    file->occurrence = static_cast<int>(i + 1);
    check_program_file(*file, context, taken);
    files.push_back(std::move(file));
  }
  wipe_secret(start.owner_id);
  if (options.plan) return plan_program(source, files, jobs, options);
  // A backup folder that cannot take this run's backup is known before
  // anything is written.
  std::unique_ptr<FamilyBackup> backup;
  if (!options.backup_folder.empty()) {
    backup = std::make_unique<FamilyBackup>(options.backup_folder);
    if (backup->check() != 0) {
      clean_up_all(files);
      write_error_line(backup->why());
      return EXIT_SESSION_FAILED;
    }
  }

  bool refused = false;
  for (const auto& f : files)
    if (f->verdict == FileVerdict::refused) {
      write_line(*f, f->reason);
      refused = true;
    }
  if (refused) {
    clean_up_all(files);
    write_error_line("nothing was written: every data file of " + source + " is unchanged");
    return EXIT_SESSION_FAILED;
  }
  return write_program(source, files, jobs, side, options, backup.get());
}

}  // namespace tvor
