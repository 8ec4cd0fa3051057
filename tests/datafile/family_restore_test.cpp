// Putting kept families back: every family byte for byte as it was before
// the run (members the run added deleted, a family the run made gone), or
// none of them; refused while any family changed since the backup (unless
// forced), while the backup is damaged or a family is in use; a failed
// write, flush or open at any point leaves every family old or
// every family restored once each is opened again.
#include "datafile/family/family_restore.h"

#include <gtest/gtest.h>

#include <map>

#include "data_file_fixture.h"
#include "datafile/family/family_backup.h"
#include "datafile/family/family_lock.h"
#include "datafile/family/family_replacement.h"
#include "datafile/family/family_set.h"
#include "platform/host_io.h"

namespace tvor {
namespace {

using testing::TempDrive;
using Tree = std::map<std::string, std::vector<uint8_t>>;

std::vector<uint8_t> text_bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// A family the run changed: its members before (host names), its work
// files (work, final).
struct RunFamily {
  std::string data;
  std::string folder;  // "D/"
  std::vector<std::string> before;
  std::vector<std::pair<std::string, std::string>> work;
};

class FamilyRestoreTest : public TempDrive {
 protected:
  // AB in D: data, memo, key 1, report before; the run replaces data and
  // key 1 and adds key 2. CD in E: data and key 1; the run replaces both.
  // NEW in D: made by the run.
  void SetUp() override {
    TempDrive::SetUp();
    std::filesystem::create_directory(host("D"));
    std::filesystem::create_directory(host("E"));
    families = {
        {"C:\\D\\AB.DAT",
         "D/",
         {"AB.DAT", "AB.MEM", "AB.K01", "AB.BLD"},
         {{"AB.T00", "AB.DAT"}, {"AB.W01", "AB.K01"}, {"AB.W02", "AB.K02"}}},
        {"C:\\E\\CD.DAT", "E/", {"CD.DAT", "CD.K01"}, {{"CD.T00", "CD.DAT"}, {"CD.W01", "CD.K01"}}},
        {"C:\\D\\NEW.DAT", "D/", {}, {{"NEW.T00", "NEW.DAT"}, {"NEW.W01", "NEW.K01"}}},
    };
    for (const RunFamily& f : families)
      for (const std::string& name : f.before)
        put_bytes(f.folder + name, text_bytes("old " + name));
    put_bytes("D/OTHER.DAT", text_bytes("not a member"));
    old_tree = tree();
    // The run: work files, the backup, the cut-over.
    for (const RunFamily& f : families)
      for (const auto& [work, final_name] : f.work)
        put_bytes(f.folder + work, text_bytes("new " + final_name + " of the run"));
    FamilyBackup backup(host("bk"));
    std::vector<FamilyCut> set;
    for (const RunFamily& f : families) {
      FamilyCut cut{f.data, {}, {}};
      for (const auto& [work, final_name] : f.work)
        cut.renames.push_back({dir_of(f) + work, dir_of(f) + final_name});
      ASSERT_EQ(backup.keep(f.data, cut.renames), 0) << backup.why();
      set.push_back(cut);
    }
    ASSERT_EQ(backup.finish(), 0) << backup.why();
    ASSERT_EQ(put_family_set_in_place(set, program_journal_name(set[0].data_name)), 0);
    new_tree = tree();
    ASSERT_NE(new_tree, old_tree);
    manifest = backup.manifest();
    for (const BackupFamily& kept : manifest.families) targets.push_back({&kept, kept.dos_name});
  }

  static std::string dir_of(const RunFamily& f) { return f.folder == "D/" ? "C:\\D\\" : "C:\\E\\"; }

  // Every file of the two family folders with its bytes.
  Tree tree() const {
    Tree files;
    for (const char* sub : {"D", "E"})
      for (const auto& e : std::filesystem::directory_iterator(host(sub)))
        files[std::string(sub) + "/" + e.path().filename().string()] =
            bytes_of(std::string(sub) + "/" + e.path().filename().string());
    return files;
  }

  // The part of a tree that belongs to `f` (its final members).
  Tree family_part(const Tree& whole, const RunFamily& f) const {
    Tree part;
    const std::string stem =
        f.data.substr(f.data.rfind('\\') + 1, f.data.find('.') - 1 - f.data.rfind('\\'));
    for (const auto& [name, bytes] : whole)
      if (name.rfind(f.folder + stem + ".", 0) == 0) part[name] = bytes;
    return part;
  }

  std::vector<RunFamily> families;
  Tree old_tree, new_tree;
  BackupManifest manifest;
  std::vector<RestoreTarget> targets;
};

TEST_F(FamilyRestoreTest, PutsEveryFamilyBackByteForByte) {
  const RestoreResult result = restore_families(host("bk"), targets, false);
  ASSERT_EQ(result.code, RESTORE_DONE) << result.why;
  EXPECT_EQ(tree(), old_tree);
  EXPECT_TRUE(result.forced.empty());
  // The backup is as it was: the restored files are copies, not its own.
  put_bytes("D/AB.DAT", text_bytes("a program writes on"));
  const RestoreResult again = restore_families(host("bk"), targets, true);
  EXPECT_EQ(again.code, RESTORE_DONE) << again.why;
  EXPECT_EQ(tree(), old_tree);
  EXPECT_EQ(restore_families(host("bk"), targets, false).code, RESTORE_NOTHING_TO_DO);
}

TEST_F(FamilyRestoreTest, RefusesWhileAnythingChangedUnlessForced) {
  struct Case {
    const char* what;
    std::function<void()> change;
    const char* why;
  } cases[] = {
      {"a member with other bytes", [&] { put_bytes("E/CD.K01", text_bytes("edited")); },
       "CD.K01 "},
      {"a member added", [&] { put_bytes("D/AB.K05", text_bytes("a key file")); },
       "AB.K05 was added"},
      {"a member gone", [&] { std::filesystem::remove(host("D/NEW.K01")); }, "NEW.K01 is gone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    const Tree changed = tree();
    const RestoreResult refused = restore_families(host("bk"), targets, false);
    EXPECT_EQ(refused.code, RESTORE_REFUSED);
    EXPECT_NE(refused.why.find(c.why), std::string::npos) << refused.why;
    EXPECT_NE(refused.why.find("--force"), std::string::npos) << refused.why;
    EXPECT_EQ(tree(), changed);
    const RestoreResult forced = restore_families(host("bk"), targets, true);
    ASSERT_EQ(forced.code, RESTORE_DONE) << forced.why;
    ASSERT_EQ(forced.forced.size(), 1u);
    EXPECT_NE(forced.forced[0].find(c.why), std::string::npos) << forced.forced[0];
    EXPECT_EQ(tree(), old_tree);
    // Back to the run's files for the next case.
    std::filesystem::remove_all(host("D"));
    std::filesystem::remove_all(host("E"));
    std::filesystem::create_directory(host("D"));
    std::filesystem::create_directory(host("E"));
    for (const auto& [name, bytes] : new_tree) put_bytes(name, bytes);
  }
}

TEST_F(FamilyRestoreTest, RefusesADamagedBackupOrAFamilyInUse) {
  std::vector<uint8_t> kept = bytes_of("bk/1-AB.DAT/AB.MEM");
  kept[0] ^= 1;
  put_bytes("bk/1-AB.DAT/AB.MEM", kept);
  RestoreResult result = restore_families(host("bk"), targets, true);
  EXPECT_EQ(result.code, RESTORE_REFUSED);
  EXPECT_NE(result.why.find("is damaged: 1-AB.DAT/AB.MEM"), std::string::npos) << result.why;
  EXPECT_EQ(tree(), new_tree);
  kept[0] ^= 1;
  put_bytes("bk/1-AB.DAT/AB.MEM", kept);

  FamilyLock other_run;
  ASSERT_EQ(other_run.lock("C:\\E\\CD.DAT", LockKind::exclusive), LOCK_TAKEN);
  result = restore_families(host("bk"), targets, false);
  EXPECT_EQ(result.code, RESTORE_REFUSED);
  EXPECT_NE(result.why.find("C:\\E\\CD.DAT is in use by another tvor run"), std::string::npos)
      << result.why;
  EXPECT_EQ(tree(), new_tree);
}

TEST_F(FamilyRestoreTest, AFailureAnywhereLeavesAllOldOrAllRestored) {
  struct Kind {
    const char* what;
    uint64_t FaultyHostIo::*at;
  } kinds[] = {{"write", &FaultyHostIo::fail_write_at},
               {"flush", &FaultyHostIo::fail_fsync_at},
               {"open", &FaultyHostIo::fail_open_at}};
  // (A rename that fails is tried once more, so one failed rename never
  // shows; a stop between renames is the kill of the end-to-end test.)
  const Tree before_restore = tree();
  for (const Kind& kind : kinds) {
    bool saw_failure = false, saw_success = false;
    for (uint64_t n = 1; n < 400 && !saw_success; ++n) {
      SCOPED_TRACE(std::string(kind.what) + " " + std::to_string(n));
      RestoreResult result;
      {
        FaultyHostIo io;
        io.*kind.at = n;
        ScopedHostIo scoped(io);
        result = restore_families(host("bk"), targets, false);
      }
      if (result.code == RESTORE_DONE)
        saw_success = true;
      else
        saw_failure = true;
      EXPECT_NE(result.code, RESTORE_NOTHING_TO_DO);
      if (result.code != RESTORE_DONE) {
        EXPECT_FALSE(result.why.empty());
      }
      // The next opening of each family.
      for (const RunFamily& f : families) {
        FamilyLock lock;
        ASSERT_EQ(lock.lock(f.data, LockKind::exclusive), LOCK_TAKEN);
        EXPECT_GE(finish_family_replacement(f.data), 0);
      }
      const Tree now = tree();
      const bool ab_old = family_part(now, families[0]) == family_part(old_tree, families[0]);
      const bool cd_old = family_part(now, families[1]) == family_part(old_tree, families[1]);
      const bool ab_new = family_part(now, families[0]) == family_part(before_restore, families[0]);
      const bool cd_new = family_part(now, families[1]) == family_part(before_restore, families[1]);
      EXPECT_TRUE((ab_old && cd_old) || (ab_new && cd_new)) << result.why;
      // The family the run made goes once the others are back; a failure
      // before that leaves it, and the next restore finishes it.
      if (ab_new) {
        EXPECT_EQ(family_part(now, families[2]), family_part(before_restore, families[2]));
      }
      if (result.code == RESTORE_DONE) {
        EXPECT_EQ(now, old_tree);
      }
      const RestoreResult next = restore_families(host("bk"), targets, false);
      EXPECT_GE(next.code, 0) << next.why;
      EXPECT_EQ(tree(), old_tree);
      // Back to the run's files.
      std::filesystem::remove_all(host("D"));
      std::filesystem::remove_all(host("E"));
      std::filesystem::create_directory(host("D"));
      std::filesystem::create_directory(host("E"));
      for (const auto& [name, bytes] : before_restore) put_bytes(name, bytes);
    }
    EXPECT_TRUE(saw_failure) << kind.what;
    EXPECT_TRUE(saw_success) << kind.what;
  }
}

}  // namespace
}  // namespace tvor
