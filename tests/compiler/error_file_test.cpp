// The error file byte for byte, the summary, the window lines and the
// batch behaviour of the Compiler Errors window.
#include <gtest/gtest.h>

#include "compile_fixture.h"

namespace tvor {
namespace {

// Compiles fixture sources copied into the test folder and checks the error reporting: the written
// .ERR file against stored expected files, the summary, and the lines given to the error window
// callback along with the choice it returns. Stored fixtures are read in binary so their "\r\n"
// endings survive, and lines_of splits the written and expected files the same way, so a mismatch
// is reported by line number. SOURCE_DATE_EPOCH is set before compiling because the .ERR header
// carries the compile date and time.
class ErrorFile : public CompileFixture {
 protected:
  void copy_fixture(const std::string& name) {
    write(name, read_fixture(name));
  }
  static std::string read_fixture(const std::string& name) {
    // Binary mode keeps the "\r\n" pairs byte for byte, so they can be compared with what the
    // compiler writes.
    std::ifstream in(std::string(TVOR_FIXTURES) + "/compiler/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The file's lines with their "\r\n" (a last line without one included).
  static std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
      size_t end = text.find("\r\n", start);
      // A line ends only after "\r\n": "A\r\nB" splits into "A\r\n" and "B", and a lone "\n" stays
      // inside its line.
      end = end == std::string::npos ? text.size() : end + 2;
      lines.push_back(text.substr(start, end - start));
      start = end;
    }
    return lines;
  }
};

TEST_F(ErrorFile, MatchesExpectedFiles) {
  struct Case {
    std::vector<std::string> sources;
    const char* error_file;
    const char* summary;
  };
  const Case cases[] = {
      {{"ERRORS.TAL"}, "ERRORS.ERR", "4 MESSAGES FOR ERRORS.TAL"},
      // The compile ends inside the include: the summary and file are named after it.
      {{"INCMAIN.TAL", "INCBAD.TAL"}, "INCBAD.ERR", "2 MESSAGES FOR INCBAD.TAL"},
      // A labelled OWNER is reported at OWNER; a redeclaring field at the end of
      // its statement, after its attributes.
      {{"PLACED.TAL"}, "PLACED.ERR", "2 MESSAGES FOR PLACED.TAL"},
  };
  // Pins the clock that the header reads, so the written file can match the stored one byte for
  // byte.
  setenv("SOURCE_DATE_EPOCH", "1797163500", 1);  // 13 December 2026, 12:05 UTC
  for (const Case& c : cases) {
    for (const std::string& s : c.sources) copy_fixture(s);
    ASSERT_EQ(compile_file(c.sources[0], "WANTED"), 0);
    EXPECT_EQ(result_.summary, c.summary);
    ASSERT_TRUE(exists(c.error_file)) << c.error_file;
    const std::vector<std::string> written = lines_of(read(c.error_file));
    const std::vector<std::string> expected = lines_of(read_fixture(c.error_file));
    // Sizes and lines are compared separately so that an extra or missing line still leaves each
    // earlier differing line reported.
    EXPECT_EQ(written.size(), expected.size()) << c.error_file;
    for (size_t i = 0; i < written.size() && i < expected.size(); ++i)
      EXPECT_EQ(written[i], expected[i]) << c.error_file << " line " << i + 1;
  }
}

TEST_F(ErrorFile, CleanCompileWritesNoneAndDeletesTheOldOne) {
  copy_fixture("CLEAN.TAL");
  write("CLEAN.ERR", "old");
  ASSERT_EQ(compile_file("CLEAN", "WANTED"), 0);
  // A clean compile deletes a stale .ERR file and never shows the window, so the choice stays 0.
  EXPECT_FALSE(exists("CLEAN.ERR"));
  EXPECT_EQ(result_.summary, "NO MESSAGES FOR CLEAN.TAL");
  EXPECT_EQ(result_.error_count, 0);
  EXPECT_EQ(result_.error_choice, 0);
}

TEST_F(ErrorFile, UncreatableErrorFileIsReported) {
  copy_fixture("ERRORS.TAL");
  // A directory with the error file's name makes creating it fail; the window then gets six lines
  // instead of five, with the DOS error on the line after the summary.
  std::filesystem::create_directory(folder_ + "/ERRORS.ERR");
  std::vector<std::string> shown;
  options_.error_window = [&](const std::vector<std::string>& lines) {
    shown = lines;
    return 2;
  };
  ASSERT_EQ(compile_file("ERRORS", "WANTED"), 0);
  EXPECT_EQ(result_.error_count, 1);
  ASSERT_EQ(shown.size(), 6u);
  EXPECT_NE(shown[1].find("DOS ERROR; CANNOT CREATE .ERR FILE"), std::string::npos) << shown[1];
}

TEST_F(ErrorFile, HeaderDateAndTime) {
  struct Case {
    const char* epoch;
    const char* header;
  };
  const Case cases[] = {
      {"1797120300", " Compiled on 12/13/26  0:05 AM {}"},
      {"1797163500", " Compiled on 12/13/26 12:05 PM {}"},
      {"1797167100", " Compiled on 12/13/26  1:05 PM {}"},
      {"946684800", " Compiled on  1/01/00  0:00 AM {}"},
  };
  copy_fixture("ERRORS.TAL");
  for (const Case& c : cases) {
    setenv("SOURCE_DATE_EPOCH", c.epoch, 1);
    ASSERT_EQ(compile_file("ERRORS", "WANTED"), 0);
    std::string text = read("ERRORS.ERR");
    // The header is padded with spaces to 78 columns and ends in "\r\n", 80 bytes in all. The hour
    // has no leading zero and is right-aligned, so midnight shows as 0 AM and noon as 12 PM.
    std::string header = std::string(c.header) + std::string(78 - strlen(c.header), ' ') + "\r\n";
    EXPECT_EQ(text.substr(0, 80), header) << c.epoch;
  }
}

TEST_F(ErrorFile, WindowLinesAndChoices) {
  copy_fixture("ERRORS.TAL");
  std::vector<std::string> shown;
  options_.error_window = [&](const std::vector<std::string>& lines) {
    shown = lines;
    return 1;
  };
  ASSERT_EQ(compile_file("ERRORS", "WANTED"), 0);
  EXPECT_EQ(result_.error_choice, 1);
  EXPECT_EQ(result_.error_count, 3);
  ASSERT_EQ(shown.size(), 5u);
  // Window lines are 68 wide: the 25-character summary gets 15 spaces before it and 28 after.
  EXPECT_EQ(shown[0], std::string(15, ' ') + "4 MESSAGES FOR ERRORS.TAL" + std::string(28, ' '));
  EXPECT_EQ(shown[1].substr(0, 15), "E 43  @4/8:    ");
  for (const std::string& line : shown) EXPECT_EQ(line.size(), 68u);

  // A silent batch never waits: no window, as if Enter, the lines on standard error.
  options_.silent_batch = true;
  shown.clear();
  testing::internal::CaptureStderr();
  ASSERT_EQ(compile_file("ERRORS", "WANTED"), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(shown.empty());
  // The callback above returned 1, but the batch path records choice 2 without calling it.
  EXPECT_EQ(result_.error_choice, 2);
  EXPECT_NE(err.find("4 MESSAGES FOR ERRORS.TAL"), std::string::npos);
  EXPECT_NE(err.find("E 43  @4/8:"), std::string::npos) << err;
}

TEST_F(ErrorFile, FormatMessage) {
  struct Case {
    int number;
    const char* word;
    const char* text;
  };
  const Case cases[] = {
      {47, "@X9", "'@X9' IS AN INVALID PICTURE"},
      {2, "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", "'ABCDEFGHIJKLMNOPQRST' - LABEL IS TOO LONG"},
      {26, "X", "INVALID END OF STATEMENT"},
      {152, "NO MESSAGES FOR A.TAL  ", "NO MESSAGES FOR A.TAL"},
      {250, "W", "'W' ** UNKNOWN ERROR **"},
      {-5, "W", "'W' ** UNKNOWN ERROR **"},
  };
  for (const Case& c : cases) {
    std::string line;
    format_message(c.number, c.word, line);
    EXPECT_EQ(line, c.text) << c.number;
  }
}

TEST_F(ErrorFile, MessageListOrder) {
  MessageList list;
  Token at;
  at.line = 3;
  at.column = 4;
  at.text = "X";
  list.add(12, 'E', at);
  list.add(12, 'E', at);  // the same message at the same token: kept once
  list.add(11, 'E', at);  // another one: it comes first
  list.add(11, 'E', at);
  list.add(12, 'E', at);  // only the first record at the position is compared
  Token earlier = at;
  earlier.line = 2;
  list.add(197, 'W', earlier);
  std::string order;
  for (const CompilerMessage& m : list.messages()) order += std::to_string(m.number) + " ";
  EXPECT_EQ(order, "197 12 11 12 ");
  EXPECT_EQ(list.message_count(), 4u);
  EXPECT_EQ(list.error_count(), 3u);
}

}  // namespace
}  // namespace tvor
