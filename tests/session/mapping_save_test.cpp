// A label's mapping written to a mapping file: a new file, a file shared with
// other labels (their lines kept), a file that is no mapping file (left as it
// was), a write that fails (the old file whole, no work file left behind), and
// the name the prompt offers beside the source.
#include "session/mapping/mapping_save.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/dos_namespace.h"
#include "platform/host_io.h"

namespace tvor {
namespace {

// Each test gets its own folder from mkdtemp, and TearDown removes it with everything in it. So
// entries() sees only what the save left behind.
class MappingSave : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tvor-mapsave-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    path = folder + "/PEOPLE.MAP";
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  std::string text() const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void put(const std::string& t) const { std::ofstream(path, std::ios::binary) << t; }
  // Counts every entry in the folder. Exactly one means that only the mapping file remains and no
  // work file is left over.
  size_t entries() const {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
    return n;
  }

  std::string folder;
  std::string path;
  std::string why;
};

const char SECTION[] = "[PEOPLE]\nNAME = NAME\nTOWN = CITY\n";

TEST_F(MappingSave, ANewFileHoldsTheSection) {
  ASSERT_EQ(save_mapping_section(path, "PEOPLE", SECTION, why), 0) << why;
  EXPECT_EQ(text(), SECTION);
  EXPECT_EQ(entries(), 1u) << "no work file left";
}

TEST_F(MappingSave, OtherLabelsOfTheFileStay) {
  // The old PEOPLE section is replaced as a whole. The comment line, the ORDERS section and the
  // blank line before PEOPLE keep their places.
  put("# the program's files\n[ORDERS]\nTOTAL = SUM\n\n[PEOPLE]\nTOWN =\n");
  ASSERT_EQ(save_mapping_section(path, "PEOPLE", SECTION, why), 0) << why;
  EXPECT_EQ(text(), std::string("# the program's files\n[ORDERS]\nTOTAL = SUM\n\n") + SECTION);
}

TEST_F(MappingSave, AFileThatIsNoMappingFileIsNotWrittenOver) {
  const std::string other = "Dear diary,\ntoday I restructured.\n";
  put(other);
  EXPECT_EQ(save_mapping_section(path, "PEOPLE", SECTION, why), -1);
  EXPECT_EQ(why, path + " is no mapping file (line 1: no \"=\" after Dear, but \"diary,\")");
  EXPECT_EQ(text(), other);
}

TEST_F(MappingSave, AFailedWriteLeavesTheOldFile) {
  const std::string old = "[PEOPLE]\nTOWN =\n";
  put(old);
  // Case 0 makes the first rename fail, and case 1 leaves only 4 bytes of space. Both must return
  // -1, leave the old text, and leave one folder entry.
  for (int kind = 0; kind < 2; ++kind) {
    FaultyHostIo faulty;
    if (kind == 0) faulty.fail_rename_at = 1;
    if (kind == 1) faulty.space_left = 4;
    ScopedHostIo scope(faulty);
    EXPECT_EQ(save_mapping_section(path, "PEOPLE", SECTION, why), -1) << kind;
    EXPECT_NE(why.find("cannot write " + path + ": "), std::string::npos) << why;
    EXPECT_EQ(text(), old) << kind;
    EXPECT_EQ(entries(), 1u) << "the work file is removed";
  }
}

TEST_F(MappingSave, TheOfferedNameIsTheLabelBesideTheSource) {
  std::filesystem::create_directory(folder + "/PROG");
  // The drive table is set up on the temporary folder, so the PROG folder made above is found and
  // NOSUCH is not.
  init_drive_table(folder, folder, "");
  EXPECT_EQ(default_mapping_file_name("C:\\PROG\\PEOPLE.TAL", "PEOPLE          "),
            "C:\\PROG\\PEOPLE.MAP");
  EXPECT_EQ(default_mapping_file_name("PROG\\PEOPLE.TAL", "CUSTOMERS"), "C:\\PROG\\CUSTOMER.MAP");
  EXPECT_EQ(default_mapping_file_name("C:\\PEOPLE.TAL", "CU:ORDERS"), "C:\\ORDERS.MAP");
  EXPECT_EQ(default_mapping_file_name("C:\\NOSUCH\\PEOPLE.TAL", "PEOPLE"), "");
  EXPECT_EQ(default_mapping_file_name("C:\\PEOPLE.TAL", ""), "");
}

}  // namespace
}  // namespace tvor
