// Several families put in place as one: after a failed write, flush or
// rename at any point, and the recovery that the next opening of any one of
// them runs, every family is the old one or every family is the new one.
// Journals of a set are checked against their own family as a single
// family's are, and one whose set was never committed only deletes work files.
#include "datafile/family/family_set.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <map>

#include "data_file_fixture.h"
#include "datafile/family/program_journal.h"
#include "platform/coding.h"
#include "platform/host_io.h"

namespace tvor {
namespace {

using testing::TempDrive;

std::vector<uint8_t> text_bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// One family of the set as files under the drive: its final members (old
// bytes), its work files (new bytes), and the member it loses.
struct Family {
  std::string data;                                          // DOS name
  std::vector<std::pair<std::string, std::string>> members;  // work, final (host names)
  std::string removed;                                       // host name, or ""
  std::string folder;                                        // "" or "D/"
};

class FamilySetTest : public TempDrive {
 protected:
  void SetUp() override {
    TempDrive::SetUp();
    std::filesystem::create_directory(host("D"));
    // CUST replaces data, memo and key 1 and loses key 2; ORDERS in another
    // folder replaces data and key 1; NEWS is made new (no final files yet).
    families = {
        {"C:\\CUST.DAT",
         {{"CUST.T00", "CUST.DAT"}, {"CUST.M00", "CUST.MEM"}, {"CUST.W01", "CUST.K01"}},
         "CUST.K02",
         ""},
        {"C:\\D\\ORDERS.DAT",
         {{"ORDERS.T00", "ORDERS.DAT"}, {"ORDERS.W01", "ORDERS.K01"}},
         "",
         "D/"},
        {"C:\\NEWS.DAT", {{"NEWS.T00", "NEWS.DAT"}}, "", ""},
    };
    for (const Family& f : families) {
      for (const auto& [work, final_name] : f.members) {
        put_bytes(f.folder + work, text_bytes("new " + final_name));
        if (f.data != "C:\\NEWS.DAT")
          put_bytes(f.folder + final_name, text_bytes("old " + final_name));
      }
      if (!f.removed.empty()) put_bytes(f.folder + f.removed, text_bytes("old " + f.removed));
    }
  }

  std::vector<FamilyCut> cuts() const {
    std::vector<FamilyCut> set;
    for (const Family& f : families) {
      FamilyCut cut{f.data, {}, {}};
      for (const auto& [work, final_name] : f.members) cut.renames.push_back({work, final_name});
      if (!f.removed.empty()) cut.removals.push_back(f.removed);
      set.push_back(cut);
    }
    return set;
  }

  // "old", "new", or a description of what is mixed.
  std::string state_of(const Family& f) const {
    bool any_old = false, any_new = false;
    std::string mixed;
    for (const auto& [work, final_name] : f.members) {
      const std::vector<uint8_t> bytes = bytes_of(f.folder + final_name);
      const std::string there(bytes.begin(), bytes.end());
      if (there == "new " + final_name)
        any_new = true;
      else if (there == "old " + final_name || there.empty())
        any_old = true;
      else
        mixed += final_name + " holds '" + there + "' ";
    }
    if (!f.removed.empty()) (exists(f.folder + f.removed) ? any_old : any_new) = true;
    if (!mixed.empty() || (any_old && any_new)) return "mixed " + f.data + " " + mixed;
    return any_new ? "new" : "old";
  }

  // The state of the whole set, "old" or "new" when every family agrees.
  std::string set_state() const {
    std::string first = state_of(families.front());
    for (const Family& f : families)
      if (state_of(f) != first) return "families differ: " + f.data + " is " + state_of(f);
    return first;
  }

  // What a caller does after -1: deletes the work files of every family
  // whose journal is gone.
  void caller_cleans_up() {
    for (const Family& f : families)
      if (!family_replacement_pending(f.data))
        for (const auto& [work, final_name] : f.members)
          std::filesystem::remove(host(f.folder + work));
  }

  // Journals and work files still there: "" when none is.
  std::string leftovers() const {
    std::string left;
    for (const Family& f : families) {
      const std::string journal = f.folder + name_part(rename_journal_name(f.data));
      if (exists(journal)) left += journal + " ";
      for (const auto& [work, final_name] : f.members)
        if (exists(f.folder + work)) left += f.folder + work + " ";
    }
    if (exists("CUST.WPJ")) left += "CUST.WPJ";
    return left;
  }

  std::vector<Family> families;
};

TEST_F(FamilySetTest, EveryFamilyGoesInAndNothingIsLeft) {
  EXPECT_EQ(program_journal_name("C:\\CUST.DAT"), "C:\\CUST.WPJ");
  EXPECT_EQ(program_journal_name("C:\\cust.wdt"), "C:\\cust.VPJ");
  ASSERT_EQ(put_family_set_in_place(cuts(), "C:\\CUST.WPJ"), 0);
  EXPECT_EQ(set_state(), "new");
  EXPECT_EQ(leftovers(), "");
}

TEST_F(FamilySetTest, AFamilyAloneLosesItsRemovalsThroughItsOwnJournal) {
  families.resize(1);
  const std::vector<FamilyCut> one{cuts().front()};
  // Stopped after its journal was written: the next opening finishes it.
  struct NoRename : FaultyHostIo {
    int rename(const std::string&, const std::string&) override { return -EIO; }
  } no_rename;
  {
    ScopedHostIo scope(no_rename);
    ASSERT_EQ(put_family_set_in_place(one, ""), -1);
  }
  EXPECT_EQ(state_of(families[0]), "old");
  EXPECT_EQ(inspect_family_replacement("C:\\CUST.DAT"), JournalState::waiting);
  EXPECT_FALSE(exists("CUST.WPJ"));
  EXPECT_EQ(finish_family_replacement("C:\\CUST.DAT"), FAMILY_REPLACEMENT_DONE);
  EXPECT_EQ(state_of(families[0]), "new");
  EXPECT_EQ(leftovers(), "");
  // And straight through.
  TearDown();
  SetUp();
  families.resize(1);
  ASSERT_EQ(put_family_set_in_place(one, ""), 0);
  EXPECT_EQ(state_of(families[0]), "new");
  EXPECT_EQ(leftovers(), "");
}

TEST_F(FamilySetTest, AFaultAnywhereLeavesAllOldOrAllNewOnceAnyFamilyIsOpened) {
  struct Kind {
    const char* what;
    uint64_t FaultyHostIo::*counter;
  } kinds[] = {{"write", &FaultyHostIo::fail_write_at},
               {"fsync", &FaultyHostIo::fail_fsync_at},
               {"rename", &FaultyHostIo::fail_rename_at},
               {"open", &FaultyHostIo::fail_open_at}};
  for (const Kind& kind : kinds) {
    for (uint64_t n = 1;; ++n) {
      TearDown();
      SetUp();
      FaultyHostIo faulty;
      faulty.*kind.counter = n;
      int result;
      {
        ScopedHostIo scope(faulty);
        result = put_family_set_in_place(cuts(), "C:\\CUST.WPJ");
      }
      const bool hit = (kind.counter == &FaultyHostIo::fail_write_at    ? faulty.writes
                        : kind.counter == &FaultyHostIo::fail_fsync_at  ? faulty.fsyncs
                        : kind.counter == &FaultyHostIo::fail_rename_at ? faulty.renames
                                                                        : faulty.opens) >= n;
      const std::string when = std::string(kind.what) + " " + std::to_string(n);
      if (result < 0) caller_cleans_up();
      // The family opened next is each one in turn.
      const Family& opened = families[n % families.size()];
      EXPECT_GE(finish_family_replacement(opened.data), 0) << when;
      const std::string state = set_state();
      EXPECT_TRUE(state == "old" || state == "new") << when << ": " << state;
      if (result == 0) {
        EXPECT_EQ(state, "new") << when;
      }
      if (result < 0 && state == "old") {
        // Nothing of the new families may go in later.
        for (const Family& f : families) finish_family_replacement(f.data);
        EXPECT_EQ(set_state(), "old") << when;
      }
      for (const Family& f : families) finish_family_replacement(f.data);
      EXPECT_EQ(leftovers(), "") << when;
      if (!hit) break;
    }
  }
}

TEST_F(FamilySetTest, AProgramJournalNoFamilyNeedsGoesAtTheNextOpening) {
  ProgramJournal program;
  program.set_id.fill(3);
  program.members = {host("CUST.DAT"), host("D/ORDERS.DAT")};
  put_bytes("CUST.WPJ", encode_program_journal(program));
  // ORDERS still has its journal of the set: the program journal stays.
  RenameJournal orders{{{"ORDERS.T00", "ORDERS.DAT"}, {"ORDERS.W01", "ORDERS.K01"}},
                       {},
                       host("CUST.WPJ"),
                       program.set_id};
  put_bytes("D/ORDERS.WRJ", encode_family_journal(orders));
  EXPECT_EQ(finish_family_replacement("C:\\CUST.DAT"), FAMILY_REPLACEMENT_DONE);
  EXPECT_TRUE(exists("CUST.WPJ"));
  // Once ORDERS is finished, opening CUST finds nothing that needs it.
  EXPECT_EQ(finish_family_replacement("C:\\D\\ORDERS.DAT"), FAMILY_REPLACEMENT_DONE);
  EXPECT_EQ(finish_family_replacement("C:\\CUST.DAT"), FAMILY_REPLACEMENT_DONE);
  EXPECT_FALSE(exists("CUST.WPJ"));
  EXPECT_EQ(state_of(families[1]), "new");
  EXPECT_EQ(state_of(families[0]), "old");
  // One cut short goes at once.
  put_bytes("CUST.WPJ", {'T', 'V', 'P', 'J', 1});
  EXPECT_EQ(finish_family_replacement("C:\\CUST.DAT"), FAMILY_REPLACEMENT_DONE);
  EXPECT_FALSE(exists("CUST.WPJ"));
}

TEST_F(FamilySetTest, FamiliesSharingTheirMembersAreNoSet) {
  // CUST.OLD beside CUST.DAT shares its journal, memo and key files.
  put_bytes("CUST.OLD", text_bytes("old CUST.OLD"));
  std::vector<FamilyCut> set = cuts();
  set.push_back({"C:\\CUST.OLD", {{"CUST.T00", "CUST.OLD"}}, {}});
  const std::vector<uint8_t> before = bytes_of("CUST.OLD");
  EXPECT_EQ(put_family_set_in_place(set, "C:\\CUST.WPJ"), -1);
  EXPECT_EQ(set_state(), "old");
  EXPECT_EQ(bytes_of("CUST.OLD"), before);
  EXPECT_FALSE(exists("CUST.WRJ") || exists("CUST.WPJ"));
}

TEST_F(FamilySetTest, ACommittedSetIsFinishedFromAnyOfItsFamilies) {
  // The state a stop right after the commit leaves: every journal and the
  // program journal written, nothing renamed yet.
  struct NoRename : FaultyHostIo {
    int rename(const std::string&, const std::string&) override { return -EIO; }
  } no_rename;
  {
    ScopedHostIo scope(no_rename);
    ASSERT_EQ(put_family_set_in_place(cuts(), "C:\\CUST.WPJ"), -1);
  }
  EXPECT_EQ(set_state(), "old");
  for (const Family& f : families) {
    EXPECT_TRUE(family_replacement_pending(f.data)) << f.data;
    EXPECT_EQ(inspect_family_replacement(f.data), JournalState::waiting) << f.data;
  }
  // Opening the family in the other folder finishes all three.
  EXPECT_EQ(finish_family_replacement("C:\\D\\ORDERS.DAT"), FAMILY_REPLACEMENT_DONE);
  EXPECT_EQ(set_state(), "new");
  EXPECT_EQ(leftovers(), "");
}

TEST_F(FamilySetTest, ASetNeverCommittedLosesOnlyItsWorkFiles) {
  struct NoProgramJournal : FaultyHostIo {
    int open(const std::string& path, int flags, unsigned mode) override {
      if (path.ends_with(".WPJ") && (flags & O_CREAT)) return -EIO;
      return FaultyHostIo::open(path, flags, mode);
    }
    int unlink(const std::string& path) override {
      if (path.ends_with(".WRJ")) return -EACCES;  // the journals cannot be withdrawn
      return FaultyHostIo::unlink(path);
    }
  } no_commit;
  {
    ScopedHostIo scope(no_commit);
    ASSERT_EQ(put_family_set_in_place(cuts(), "C:\\CUST.WPJ"), -1);
  }
  for (const Family& f : families)
    EXPECT_EQ(inspect_family_replacement(f.data), JournalState::uncommitted) << f.data;
  for (const Family& f : families) EXPECT_EQ(finish_family_replacement(f.data), 0) << f.data;
  EXPECT_EQ(set_state(), "old");
  EXPECT_EQ(leftovers(), "");
}

TEST_F(FamilySetTest, SetJournalsThatDoNotFitTheirFamilyTouchNothing) {
  // A program journal that commits the set id of the journals below.
  ProgramJournal program;
  program.set_id.fill(7);
  program.members = {host("CUST.DAT")};
  put_bytes("CUST.WPJ", encode_program_journal(program));
  struct Case {
    const char* what;
    std::vector<FamilyRename> renames;
    std::vector<std::string> removals;
  } cases[] = {
      {"the data file removed", {{"CUST.T00", "CUST.DAT"}}, {"CUST.DAT"}},
      {"another family's key file removed", {{"CUST.W01", "CUST.K01"}}, {"ORDERS.K01"}},
      {"a file of another folder removed", {}, {"D\\ORDERS.K01"}},
      {"a work file removed", {}, {"CUST.M00"}},
      {"a member both renamed over and removed", {{"CUST.W01", "CUST.K01"}}, {"CUST.K01"}},
      {"a removal named twice", {}, {"CUST.K02", "cust.k02"}},
      {"the program journal removed", {}, {"CUST.WPJ"}},
  };
  for (const Case& c : cases) {
    RenameJournal journal{c.renames, c.removals, host("CUST.WPJ"), program.set_id};
    put_bytes("CUST.WRJ", encode_family_journal(journal));
    const std::vector<uint8_t> before = bytes_of("CUST.K02");
    EXPECT_EQ(inspect_family_replacement("C:\\CUST.DAT"), JournalState::damaged) << c.what;
    EXPECT_EQ(finish_family_replacement("C:\\CUST.DAT"), FAMILY_JOURNAL_DAMAGED) << c.what;
    EXPECT_EQ(set_state(), "old") << c.what;
    EXPECT_TRUE(exists("CUST.WRJ") && exists("CUST.WPJ") && exists("CUST.T00")) << c.what;
    EXPECT_EQ(bytes_of("CUST.K02"), before) << c.what;
  }
  // The same journal under another set's id is not committed by it: only
  // its own work files go.
  RenameJournal other{{{"CUST.T00", "CUST.DAT"}}, {"CUST.K02"}, host("CUST.WPJ"), {}};
  other.set_id.fill(8);
  put_bytes("CUST.WRJ", encode_family_journal(other));
  EXPECT_EQ(finish_family_replacement("C:\\CUST.DAT"), FAMILY_REPLACEMENT_DONE);
  EXPECT_FALSE(exists("CUST.T00"));
  EXPECT_TRUE(exists("CUST.K02") && exists("CUST.M00") && exists("CUST.WPJ"));
  EXPECT_EQ(state_of(families[0]), "old");
}

TEST(SetJournalFormat, WholeJournalsComeBackAndCutOnesAreRefused) {
  RenameJournal journal{{{"CUST.T00", "CUST.DAT"}, {"CUST.W01", "CUST.K01"}},
                        {"CUST.K02", "CUST.BLD"},
                        "/srv/app/data/CUST.WPJ",
                        {}};
  for (size_t i = 0; i < journal.set_id.size(); ++i)
    journal.set_id[i] = static_cast<uint8_t>(i * 9);
  ProgramJournal program{journal.set_id, {"/srv/app/data/CUST.DAT", "/srv/other/ORDERS.DAT"}};
  const std::vector<uint8_t> member = encode_family_journal(journal);
  const std::vector<uint8_t> set = encode_program_journal(program);
  ASSERT_EQ(member.size(), 28u + 2 * 26 + 2 * 13 + journal.program_journal.size() + 4);
  ASSERT_EQ(set.size(), 24u + 2 + 22 + 2 + 21 + 4);
  EXPECT_EQ(get_u16(member.data() + 4), 2);
  RenameJournal back;
  ASSERT_TRUE(decode_family_journal(member, back));
  EXPECT_EQ(back.removals, journal.removals);
  EXPECT_EQ(back.program_journal, journal.program_journal);
  EXPECT_EQ(back.set_id, journal.set_id);
  ASSERT_EQ(back.renames.size(), 2u);
  EXPECT_EQ(back.renames[1].final_name, "CUST.K01");
  ProgramJournal set_back;
  ASSERT_TRUE(decode_program_journal(set, set_back));
  EXPECT_EQ(set_back.members, program.members);
  EXPECT_EQ(set_back.set_id, program.set_id);
  // A journal cut anywhere, or with any byte changed, is not whole.
  for (size_t cut = 0; cut < member.size(); ++cut)
    EXPECT_FALSE(decode_family_journal({member.begin(), member.begin() + cut}, back)) << cut;
  for (size_t cut = 0; cut < set.size(); ++cut)
    EXPECT_FALSE(decode_program_journal({set.begin(), set.begin() + cut}, set_back)) << cut;
  for (size_t at = 0; at < set.size(); ++at) {
    std::vector<uint8_t> changed = set;
    changed[at] ^= 0x20;
    EXPECT_FALSE(decode_program_journal(changed, set_back)) << at;
  }
  // A journal of a family alone with nothing to delete stays version 1.
  const std::vector<uint8_t> alone =
      encode_family_journal({{{"CUST.T00", "CUST.DAT"}}, {}, "", {}});
  EXPECT_EQ(alone, encode_rename_journal({{"CUST.T00", "CUST.DAT"}}));
}

}  // namespace
}  // namespace tvor
