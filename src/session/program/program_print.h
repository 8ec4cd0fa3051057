// The plan of a whole program (--all --plan): one section per file as the
// plan of that file alone shows it, a table of every file with its verdict,
// and one verdict for the program; as text, or as one JSON document.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "session/plan/plan_facts.h"
#include "session/program/program_file.h"

namespace tvor {

// A file's plan facts when its pass ran (a file to restructure or create).
const PlanFacts* program_file_facts(const ProgramFile& file);

// Some value of some file would change (the plan's exit code 3).
bool program_values_change(const std::vector<std::unique_ptr<ProgramFile>>& files);

// "3 files to restructure, 1 to create, 1 up to date, 1 missing; values would
// change in 1 file", or with refusals "refused: 2 files cannot be done".
std::string program_verdict(const std::vector<std::unique_ptr<ProgramFile>>& files);

std::string program_plan_text(const std::string& source,
                              const std::vector<std::unique_ptr<ProgramFile>>& files);

// The JSON document ("kind": "program plan"); each file's single plan is its
// "plan" (the document a plan of that file alone writes), null when none ran.
std::string program_plan_json(const std::string& source,
                              const std::vector<std::unique_ptr<ProgramFile>>& files);

}  // namespace tvor
