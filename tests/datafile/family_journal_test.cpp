// The rename journal is acted on only when it names the family's own work
// files going to their own final names: crafted journals (other families,
// folder parts, drives, the journal itself, a name going to itself) rename
// and delete nothing, anywhere, and are reported by name; a plan finishes no
// journal at all.
#include <gtest/gtest.h>

#include <map>

#include "data_file_fixture.h"
#include "datafile/family/family_replacement.h"
#include "datafile/file_steps.h"
#include "datafile/messages.h"

namespace tvor {
namespace {

using testing::TempDrive;

constexpr const char* DATA = "C:\\D\\AB.DAT";
constexpr const char* DAMAGED_OPEN =
    "damaged rename journal C:\\D\\AB.WRJ: left as it is; move it away to open C:\\D\\AB.DAT";
constexpr const char* DAMAGED_WRITE =
    "damaged rename journal C:\\D\\AB.WRJ: left as it is; move it away to write C:\\D\\AB.DAT";
constexpr const char* WAITING =
    "an unfinished replacement of C:\\D\\AB.DAT waits (AB.WRJ); a run or an opening finishes it";

std::vector<uint8_t> text_bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

class FamilyJournalTest : public TempDrive {
 protected:
  // The family AB in C:\D with a work file of each kind, other families beside
  // it, a file in the root above and a family of the same name in a sibling
  // folder.
  void SetUp() override {
    TempDrive::SetUp();
    std::filesystem::create_directory(host("D"));
    std::filesystem::create_directory(host("S"));
    testing::write_sample_file("D\\AB.DAT", FILE_MEMO, nullptr, 3);
    for (const char* name :
         {"D/AB.K01", "D/AB.BLD", "D/AB.T00", "D/AB.M00", "D/AB.W01", "D/AB.WBL", "D/OTHER.DAT",
          "D/OTHER.T00", "D/ABC.T00", "D/ABC.DAT", "X.DAT", "S/AB.DAT", "S/AB.K01"})
      put_bytes(name, text_bytes(name));
  }

  // Every file under the drive with its bytes.
  std::map<std::string, std::vector<uint8_t>> tree() const {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
      if (e.is_regular_file())
        files[std::filesystem::relative(e.path(), folder).string()] =
            bytes_of(std::filesystem::relative(e.path(), folder).string());
    return files;
  }

  void put_journal(const std::vector<FamilyRename>& renames, const std::string& as = "D/AB.WRJ") {
    const std::vector<uint8_t> bytes = encode_rename_journal(renames);
    ASSERT_FALSE(bytes.empty());
    put_bytes(as, bytes);
  }
};

TEST_F(FamilyJournalTest, CraftedJournalsTouchNothingAndAreReported) {
  struct Case {
    const char* what;
    std::vector<FamilyRename> renames;
  } cases[] = {
      {"another family's data file over the data file",
       {{"AB.T00", "AB.DAT"}, {"OTHER.DAT", "AB.DAT"}}},
      {"another family's work file", {{"OTHER.T00", "OTHER.DAT"}}},
      {"a family whose stem begins alike", {{"ABC.T00", "ABC.DAT"}}},
      {"a file from the parent folder", {{"..\\X.DAT", "AB.DAT"}}},
      {"a file into a sibling folder", {{"AB.W01", "..\\S\\AB.K01"}}},
      {"a file from a sibling folder", {{"..\\S\\AB.DAT", "AB.DAT"}}},
      {"from the root", {{"\\X.DAT", "AB.DAT"}}},
      {"a forward slash", {{"../X.DAT", "AB.DAT"}}},
      {"a drive letter", {{"C:X.DAT", "AB.DAT"}}},
      {"a drive and root", {{"C:\\X.DAT", "AB.DAT"}}},
      {"a drive in the final name", {{"AB.T00", "Z:AB.DAT"}}},
      {"the journal itself", {{"AB.WRJ", "AB.DAT"}}},
      {"over the journal", {{"AB.T00", "AB.WRJ"}}},
      {"a name going to itself", {{"AB.DAT", "AB.DAT"}}},
      {"a work name going to itself", {{"AB.W01", "AB.W01"}}},
      {"no 8.3 name", {{"ABCDEFGHIJKL", "AB.DAT"}}},
      {"a final name that is no 8.3 name", {{"AB.T00", "AB.DAT.DAT"}}},
      {"a blank after the name", {{"AB.T00 ", "AB.DAT"}}},
      {"the data work file over the memo file", {{"AB.T00", "AB.MEM"}}},
      {"the memo work file over the data file", {{"AB.M00", "AB.DAT"}}},
      {"key 1 over key 2", {{"AB.W01", "AB.K02"}}},
      {"the report over a key file", {{"AB.WBL", "AB.K01"}}},
      {"the letter of a family whose extension begins with W", {{"AB.V01", "AB.K01"}}},
      {"a key number with no key file", {{"AB.W00", "AB.K00"}}},
      {"a whole journal with one stranger at the end",
       {{"AB.T00", "AB.DAT"}, {"AB.M00", "AB.MEM"}, {"AB.W01", "AB.K01"}, {"X.DAT", "AB.BLD"}}},
      {"a rename named twice", {{"AB.W01", "AB.K01"}, {"ab.w01", "AB.K01"}}},
  };
  for (const Case& c : cases) {
    put_journal(c.renames);
    const auto before = tree();
    EXPECT_EQ(inspect_family_replacement(DATA), JournalState::damaged) << c.what;
    EXPECT_EQ(finish_family_replacement(DATA), FAMILY_JOURNAL_DAMAGED) << c.what;
    FileControl file;
    file.name = DATA;
    EXPECT_EQ(open_data_file(file), STATUS_CANNOT_OPEN) << c.what;

    FileSteps run;
    run.input.name = DATA;
    SilentBatchUi run_ui;
    EXPECT_EQ(check_input_file(run, run_ui), -1) << c.what;
    EXPECT_EQ(run_ui.messages, std::vector<std::string>{DAMAGED_OPEN}) << c.what;
    FileSteps output;
    output.output_name = DATA;
    SilentBatchUi output_ui;
    EXPECT_EQ(accept_output_file(output, output_ui), 0) << c.what;
    EXPECT_EQ(output_ui.messages, std::vector<std::string>{DAMAGED_WRITE}) << c.what;
    FileSteps plan;
    plan.look_only = true;
    plan.input.name = DATA;
    SilentBatchUi plan_ui;
    EXPECT_EQ(check_input_file(plan, plan_ui), -1) << c.what;
    EXPECT_EQ(plan_ui.messages, std::vector<std::string>{DAMAGED_OPEN}) << c.what;

    EXPECT_EQ(tree(), before) << c.what << ": a file was renamed, deleted or changed";
    std::filesystem::remove(host("D/AB.WRJ"));
  }
}

// A data file that bears a work name (NAME.M00, NAME.T00) is never taken
// for its own work file: moving it over its memo file would lose the data.
TEST_F(FamilyJournalTest, ADataFileIsNeverItsOwnWorkFile) {
  struct Case {
    const char* data;
    const char* journal;
    FamilyRename rename;
  } cases[] = {
      {"C:\\D\\AB.M00", "D/AB.WRJ", {"AB.M00", "AB.MEM"}},
      {"C:\\D\\AB.T00", "D/AB.WRJ", {"AB.T00", "AB.T00"}},
  };
  for (const Case& c : cases) {
    put_journal({c.rename}, c.journal);
    const auto before = tree();
    EXPECT_EQ(finish_family_replacement(c.data), FAMILY_JOURNAL_DAMAGED) << c.data;
    EXPECT_EQ(tree(), before) << c.data;
  }
}

// The journals a replacement writes, in any case of letters: each member in
// place, the journal gone; members take the case of the family on the host.
TEST_F(FamilyJournalTest, TheFamilysOwnJournalsAreCompleted) {
  struct Case {
    const char* what;
    const char* data;     // the data file's DOS name
    const char* journal;  // host name of the journal
    std::vector<FamilyRename> renames;
    std::vector<std::pair<const char*, const char*>> moved;  // host work -> host final
  } cases[] = {
      {"every kind of member",
       DATA,
       "D/AB.WRJ",
       {{"AB.T00", "AB.DAT"}, {"AB.M00", "AB.MEM"}, {"AB.W01", "AB.K01"}, {"AB.WBL", "AB.BLD"}},
       {{"D/AB.T00", "D/AB.DAT"},
        {"D/AB.M00", "D/AB.MEM"},
        {"D/AB.W01", "D/AB.K01"},
        {"D/AB.WBL", "D/AB.BLD"}}},
      {"names in lower case",
       DATA,
       "D/AB.WRJ",
       {{"ab.w01", "ab.k01"}, {"Ab.Wbl", "aB.bLD"}},
       {{"D/AB.W01", "D/AB.K01"}, {"D/AB.WBL", "D/AB.BLD"}}},
      {"the last key file", DATA, "D/AB.WRJ", {{"AB.W73", "AB.K73"}}, {{"D/AB.W73", "D/AB.K73"}}},
      {"a family in lower case on the host",
       "C:\\D\\LOW.DAT",
       "D/low.wrj",
       {{"LOW.T00", "LOW.DAT"}, {"LOW.W02", "LOW.K02"}},
       {{"D/low.t00", "D/low.dat"}, {"D/low.w02", "D/low.k02"}}},
      {"a data file whose extension begins with W",
       "C:\\D\\AB.WK1",
       "D/AB.VRJ",
       {{"AB.T00", "AB.WK1"}, {"AB.V01", "AB.K01"}, {"AB.VBL", "AB.BLD"}},
       {{"D/AB.T00", "D/AB.WK1"}, {"D/AB.V01", "D/AB.K01"}, {"D/AB.VBL", "D/AB.BLD"}}},
  };
  for (const Case& c : cases) {
    for (const auto& [work, final_name] : c.moved) {
      put_bytes(work, text_bytes(std::string("new ") + work));
      if (!exists(final_name)) put_bytes(final_name, text_bytes("old"));
    }
    put_journal(c.renames, c.journal);
    const std::string data = c.data;
    EXPECT_EQ(inspect_family_replacement(data), JournalState::waiting) << c.what;
    EXPECT_EQ(finish_family_replacement(data), FAMILY_REPLACEMENT_DONE) << c.what;
    EXPECT_FALSE(exists(c.journal)) << c.what;
    for (const auto& [work, final_name] : c.moved) {
      EXPECT_FALSE(exists(work)) << c.what << ": " << work;
      EXPECT_EQ(bytes_of(final_name), text_bytes(std::string("new ") + work))
          << c.what << ": " << final_name;
    }
  }
  EXPECT_EQ(bytes_of("X.DAT"), text_bytes("X.DAT"));
  EXPECT_EQ(bytes_of("S/AB.K01"), text_bytes("S/AB.K01"));
}

// A plan never finishes a replacement: a journal waiting in the input or the
// output family stops it with everything as it was.
TEST_F(FamilyJournalTest, APlanFinishesNoJournal) {
  put_journal({{"AB.W01", "AB.K01"}, {"AB.WBL", "AB.BLD"}});
  const auto before = tree();
  FileSteps input;
  input.look_only = true;
  input.input.name = DATA;
  SilentBatchUi input_ui;
  EXPECT_EQ(check_input_file(input, input_ui), -1);
  EXPECT_EQ(input_ui.messages, std::vector<std::string>{WAITING});

  FileSteps output;
  output.look_only = true;
  output.output_name = DATA;
  SilentBatchUi output_ui;
  EXPECT_EQ(accept_output_file(output, output_ui), 0);
  EXPECT_EQ(output_ui.messages, std::vector<std::string>{WAITING});

  // Cut short: a run would delete it; a plan leaves it too.
  put_bytes("D/AB.WRJ", text_bytes("TVRJ"));
  const auto cut = tree();
  SilentBatchUi cut_ui;
  EXPECT_EQ(accept_output_file(output, cut_ui), 0);
  EXPECT_EQ(cut_ui.messages, std::vector<std::string>{WAITING});
  EXPECT_EQ(tree(), cut);
  put_journal({{"AB.W01", "AB.K01"}, {"AB.WBL", "AB.BLD"}});
  EXPECT_EQ(tree(), before);

  // The same journal is finished by a run.
  FileSteps run;
  run.input.name = DATA;
  SilentBatchUi run_ui;
  EXPECT_EQ(check_input_file(run, run_ui), 1);
  EXPECT_FALSE(exists("D/AB.WRJ"));
  EXPECT_EQ(bytes_of("D/AB.K01"), text_bytes("D/AB.W01"));
}

}  // namespace
}  // namespace tvor
