// A temporary folder as drive C: and helpers to compile sources written into it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "compiler/compiler.h"
#include "compiler/messages.h"
#include "platform/dos_namespace.h"
#include "runtime/memory/far_pool.h"

namespace tvor {

class CompileFixture : public ::testing::Test {
 protected:
  // Each test gets a fresh folder from mkdtemp, which replaces the X's of the pattern, and the
  // folder is set up as a drive through init_drive_table.
  void SetUp() override {
    ensure_far_pool();
    char pattern[] = "/tmp/tvor_compiler_XXXXXX";
    folder_ = mkdtemp(pattern);
    init_drive_table(folder_, data_folder(), "");
    // Sets SOURCE_DATE_EPOCH to the same fixed value for every test.
    setenv("SOURCE_DATE_EPOCH", "1797120000", 1);  // 12 December 2026 00:00 UTC
  }
  void TearDown() override {
    // The tables are released before the folder is removed.
    tables_.release();
    std::filesystem::remove_all(folder_);
  }

  void write(const std::string& name, const std::string& text) {
    std::ofstream(folder_ + "/" + name, std::ios::binary) << text;
  }
  std::string read(const std::string& name) {
    std::ifstream in(folder_ + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool exists(const std::string& name) { return std::filesystem::exists(folder_ + "/" + name); }

  // Compiles SOURCE.TAL holding `text` for `label`.
  int compile_text(const std::string& text, const std::string& label = "WANTED",
                   int occurrence = 0) {
    write("SOURCE.TAL", text);
    return compile_file("SOURCE.TAL", label, occurrence);
  }
  int compile_file(const std::string& name, const std::string& label, int occurrence = 0) {
    // Releasing and initialising again makes each compile start from empty tables, since one test
    // may call compile_file many times.
    tables_.release();
    tables_.init();
    CompileRequest request;
    request.source_path = name;
    request.wanted_label = label;
    request.wanted_occurrence = occurrence;
    options_.include_path_set = true;
    return compile(request, tables_, result_, options_);
  }

  // The messages as "number@line/column" (column 1-based, the summary left out).
  std::string messages() const {
    std::string out;
    // Index 0 is the summary line and is skipped.
    for (size_t i = 1; i < result_.message_lines.size(); ++i) {
      std::string line = result_.message_lines[i];
      // The first 15 columns hold the message position; lines that are blank there are skipped.
      std::string position = line.substr(0, 15);
      while (!position.empty() && position.back() == ' ') position.pop_back();
      if (position.empty()) continue;
      // The number runs from column 2 up to the '@', with trailing blanks cut.
      std::string number = position.substr(2, position.find('@') - 2);
      while (!number.empty() && number.back() == ' ') number.pop_back();
      if (!out.empty()) out += ' ';
      // A 'W' in the first column marks a warning and keeps a "W" before the number. The part from
      // '@' on is kept except for the last character of the trimmed field.
      out += (position[0] == 'W' ? "W" : "") + number +
             position.substr(position.find('@'), position.size() - position.find('@') - 1);
    }
    return out;
  }

  std::string folder_;
  DeclarationTables tables_;
  CompileResult result_;
  CompileOptions options_;
};

}  // namespace tvor
