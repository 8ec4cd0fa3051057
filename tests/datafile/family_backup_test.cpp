// Keeping an old family before its cut-over: every member byte for byte, by
// link only where the cut-over takes the member out of the family, a
// manifest that tells the family before and after; a failure at any write,
// flush or open leaves no trace in the backup folder and the family as it
// was; a folder holding a backup is refused.
#include "datafile/family/family_backup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "data_file_fixture.h"
#include "platform/host_io.h"

namespace tvor {
namespace {

using testing::TempDrive;

std::vector<uint8_t> text_bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

FileDigest digest_of(const std::vector<uint8_t>& bytes) {
  return {bytes.size(), fnv1a64(FNV1A64_START, bytes.data(), bytes.size())};
}

class FamilyBackupTest : public TempDrive {
 protected:
  // The old family AB in C:\D (data, memo, keys 1 and 3, report) with the
  // work files of a new one (data, keys 1 and 2) beside it, and files that
  // are no members: another family, the sort file.
  void SetUp() override {
    TempDrive::SetUp();
    std::filesystem::create_directory(host("D"));
    for (const char* name : {"D/AB.DAT", "D/AB.MEM", "D/AB.K01", "D/AB.K03", "D/AB.BLD", "D/AB.T00",
                             "D/AB.W01", "D/AB.W02", "D/ABC.DAT", "D/AB.KTP"})
      put_bytes(name, text_bytes(std::string("bytes of ") + name));
    backup_folder = host("bk");
  }

  std::map<std::string, std::vector<uint8_t>> family_files() const {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& e : std::filesystem::directory_iterator(host("D")))
      files[e.path().filename().string()] = bytes_of("D/" + e.path().filename().string());
    return files;
  }

  uint64_t inode(const std::string& path) const {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  }

  const std::vector<FamilyRename> renames = {{"C:\\D\\AB.T00", "C:\\D\\AB.DAT"},
                                             {"C:\\D\\AB.W01", "C:\\D\\AB.K01"},
                                             {"C:\\D\\AB.W02", "C:\\D\\AB.K02"}};
  std::string backup_folder;
};

TEST_F(FamilyBackupTest, KeepsEveryMemberAndTellsTheFamilyAfterTheCutOver) {
  for (const bool cross_device : {false, true}) {
    SCOPED_TRACE(cross_device ? "another file system" : "the same file system");
    std::filesystem::remove_all(backup_folder);
    FaultyHostIo io;
    io.cross_device = cross_device;
    ScopedHostIo scoped(io);
    FamilyBackup backup(backup_folder);
    ASSERT_EQ(backup.check(), 0);
    ASSERT_EQ(backup.keep("C:\\D\\AB.DAT", renames), 0) << backup.why();
    ASSERT_EQ(backup.finish(), 0) << backup.why();

    const std::string kept = backup_folder + "/1-AB.DAT/";
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(kept))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"AB.BLD", "AB.DAT", "AB.K01", "AB.K03", "AB.MEM"}));
    for (const std::string& name : names) {
      EXPECT_EQ(bytes_of("bk/1-AB.DAT/" + name), bytes_of("D/" + name)) << name;
      // A link only for what the renames take out of the family: a member
      // that stays is written on by programs, and must not change the copy.
      const bool replaced = name == "AB.DAT" || name == "AB.K01";
      EXPECT_EQ(inode(kept + name) == inode(host("D/" + name)), replaced && !cross_device) << name;
    }

    BackupManifest read;
    std::string why;
    ASSERT_TRUE(decode_backup_manifest(
        [&] {
          const std::vector<uint8_t> b = bytes_of("bk/MANIFEST");
          return std::string(b.begin(), b.end());
        }(),
        read, why))
        << why;
    EXPECT_EQ(read, backup.manifest());
    ASSERT_EQ(read.families.size(), 1u);
    const BackupFamily& f = read.families[0];
    EXPECT_EQ(f.dos_name, "C:\\D\\AB.DAT");
    EXPECT_EQ(f.host_folder, host("D"));
    EXPECT_EQ(f.drive_root, folder);
    const std::vector<BackupMember> before = {{"AB.DAT", digest_of(bytes_of("D/AB.DAT"))},
                                              {"AB.BLD", digest_of(bytes_of("D/AB.BLD"))},
                                              {"AB.K01", digest_of(bytes_of("D/AB.K01"))},
                                              {"AB.K03", digest_of(bytes_of("D/AB.K03"))},
                                              {"AB.MEM", digest_of(bytes_of("D/AB.MEM"))}};
    EXPECT_EQ(f.old_members, before);
    const std::vector<BackupMember> after = {
        {"AB.DAT", digest_of(bytes_of("D/AB.T00"))}, {"AB.BLD", digest_of(bytes_of("D/AB.BLD"))},
        {"AB.K01", digest_of(bytes_of("D/AB.W01"))}, {"AB.K02", digest_of(bytes_of("D/AB.W02"))},
        {"AB.K03", digest_of(bytes_of("D/AB.K03"))}, {"AB.MEM", digest_of(bytes_of("D/AB.MEM"))}};
    EXPECT_EQ(f.new_members, after);
  }
}

TEST_F(FamilyBackupTest, AFailureAnywhereLeavesNoTraceAndTheFamilyAsItWas) {
  const auto family_before = family_files();
  struct Kind {
    const char* what;
    uint64_t FaultyHostIo::*at;
  } kinds[] = {{"write", &FaultyHostIo::fail_write_at},
               {"flush", &FaultyHostIo::fail_fsync_at},
               {"open", &FaultyHostIo::fail_open_at}};
  for (const Kind& kind : kinds) {
    bool failed_once = false;
    bool succeeded = false;
    for (uint64_t n = 1; n < 200 && !succeeded; ++n) {
      SCOPED_TRACE(std::string(kind.what) + " " + std::to_string(n));
      std::filesystem::remove_all(backup_folder);
      FaultyHostIo io;
      io.cross_device = true;  // copies: writes and flushes of their own
      io.*kind.at = n;
      ScopedHostIo scoped(io);
      FamilyBackup backup(backup_folder);
      if (backup.keep("C:\\D\\AB.DAT", renames) == 0 && backup.finish() == 0) {
        succeeded = true;
        continue;
      }
      failed_once = true;
      EXPECT_FALSE(backup.why().empty());
      backup.discard();
      EXPECT_FALSE(std::filesystem::exists(backup_folder));
      EXPECT_EQ(family_files(), family_before);
    }
    EXPECT_TRUE(failed_once) << kind.what;
    EXPECT_TRUE(succeeded) << kind.what;
  }
}

TEST_F(FamilyBackupTest, SeveralFamiliesOfOneNameKeepApart) {
  std::filesystem::create_directory(host("E"));
  put_bytes("E/AB.DAT", text_bytes("the other AB"));
  // A sub-folder a stopped run left before its manifest is never written into.
  std::filesystem::create_directories(backup_folder + "/2-AB.DAT");
  FamilyBackup backup(backup_folder);
  ASSERT_EQ(backup.keep("C:\\D\\AB.DAT", renames), 0) << backup.why();
  ASSERT_EQ(backup.keep("C:\\E\\AB.DAT", {}), 0) << backup.why();
  // One family twice would have the restore put it back twice.
  EXPECT_EQ(backup.keep("c:\\d\\ab.dat", {}), -1);
  EXPECT_NE(backup.why().find("twice"), std::string::npos) << backup.why();
  ASSERT_EQ(backup.finish(), 0) << backup.why();
  ASSERT_EQ(backup.manifest().families.size(), 2u);
  EXPECT_EQ(backup.manifest().families[1].folder, "3-AB.DAT");
  EXPECT_EQ(bytes_of("bk/1-AB.DAT/AB.DAT"), bytes_of("D/AB.DAT"));
  EXPECT_EQ(bytes_of("bk/3-AB.DAT/AB.DAT"), text_bytes("the other AB"));
  EXPECT_TRUE(std::filesystem::is_empty(backup_folder + "/2-AB.DAT"));
}

TEST_F(FamilyBackupTest, TwoRunsIntoOneFolderAtOnceNeverWriteOverEachOther) {
  std::filesystem::create_directory(host("E"));
  put_bytes("E/CD.DAT", text_bytes("CD"));
  FamilyBackup first(backup_folder), second(backup_folder);
  ASSERT_EQ(first.check(), 0);
  ASSERT_EQ(second.check(), 0);
  ASSERT_EQ(first.keep("C:\\D\\AB.DAT", renames), 0) << first.why();
  ASSERT_EQ(second.keep("C:\\E\\CD.DAT", {}), 0) << second.why();
  ASSERT_EQ(first.finish(), 0) << first.why();
  const std::vector<uint8_t> manifest = bytes_of("bk/MANIFEST");
  EXPECT_EQ(second.finish(), -1);
  EXPECT_NE(second.why().find("another run wrote a backup to"), std::string::npos) << second.why();
  second.discard();
  EXPECT_EQ(bytes_of("bk/MANIFEST"), manifest);
  EXPECT_EQ(bytes_of("bk/1-AB.DAT/AB.DAT"), bytes_of("D/AB.DAT"));
  EXPECT_FALSE(std::filesystem::exists(backup_folder + "/1-CD.DAT"));
}

TEST_F(FamilyBackupTest, AFolderHoldingABackupOrAFileIsRefused) {
  FamilyBackup missing(backup_folder);
  EXPECT_EQ(missing.check(), 0);
  std::filesystem::create_directory(backup_folder);
  put_bytes("bk/notes.txt", text_bytes("other files may stay"));
  FamilyBackup other_files(backup_folder);
  EXPECT_EQ(other_files.check(), 0);
  put_bytes("bk/MANIFEST", text_bytes("TVOR-BACKUP 1\n"));
  FamilyBackup holding(backup_folder);
  EXPECT_EQ(holding.check(), -1);
  EXPECT_NE(holding.why().find("already holds a backup"), std::string::npos) << holding.why();
  put_bytes("plain", text_bytes("x"));
  FamilyBackup file(host("plain"));
  EXPECT_EQ(file.check(), -1);
  EXPECT_NE(file.why().find("is a file, not a folder"), std::string::npos) << file.why();
}

}  // namespace
}  // namespace tvor
