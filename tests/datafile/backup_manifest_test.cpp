// The backup manifest reads back what was written, whatever its host folders
// hold, and refuses a manifest cut short, changed, or out of shape.
#include "datafile/family/backup_manifest.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace tvor {
namespace {

// Family a has old and new members and a host folder with a blank, "%", a newline and the UTF-8
// bytes C3 A9. Family b has only new members, so the round trip covers an empty old list.
BackupManifest sample() {
  BackupManifest m;
  m.time = "2026-12-13T13:53:03";
  BackupFamily a;
  a.folder = "1-CUST.DAT";
  a.dos_name = "C:\\DATA\\CUST.DAT";
  a.drive = 'C';
  a.drive_root = "/srv/app 1/100%\n\xC3\xA9";
  a.host_folder = "/srv/app 1/100%\n\xC3\xA9/data";
  // The size 726 is the text the "a changed size" case below edits.
  a.old_members = {{"CUST.DAT", {726, 0xf3deb20acc058022ull}}, {"CUST.K01", {1024, 1}}};
  a.new_members = {
      {"CUST.DAT", {887, 0x02aa751e4ee92e8dull}}, {"CUST.K01", {1024, 1}}, {"CUST.K02", {0, 0}}};
  BackupFamily b;
  b.folder = "2-NEW.DAT";
  b.dos_name = "D:\\NEW.DAT";
  b.drive = 'D';
  b.drive_root = "/mnt/d";
  b.host_folder = "/mnt/d";
  b.new_members = {{"NEW.DAT", {512, 99}}};  // made by the run: nothing before it
  m.families = {a, b};
  return m;
}

// A manifest body with its check line made for it.
std::string with_check(const std::string& body) {
  // The check sum is FNV-1a 64 over the body bytes from FNV1A64_START, the same sum the decoder
  // compares.
  const uint64_t sum =
      fnv1a64(FNV1A64_START, reinterpret_cast<const uint8_t*>(body.data()), body.size());
  char hex[17];
  // Sixteen zero-padded lowercase hex digits; the 17th byte holds the terminator.
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(sum));
  // A correct check line lets hand-made bodies pass the sum and be refused for their content
  // instead.
  return body + "check " + hex + "\n";
}

TEST(BackupManifest, ReadsBackWhatWasWritten) {
  const BackupManifest m = sample();
  const std::string text = encode_backup_manifest(m);
  // Host folders with blanks, line ends, "%" and bytes above 0x7F stay on
  // their one line.
  EXPECT_NE(text.find("drive C /srv/app%201/100%25%0A%C3%A9\n"), std::string::npos) << text;
  BackupManifest back;
  std::string why;
  ASSERT_TRUE(decode_backup_manifest(text, back, why)) << why;
  // Whole-struct equality covers every family, member size and sum after decoding.
  EXPECT_EQ(back, m);
}

TEST(BackupManifest, RefusesWhatIsNotAWholeManifest) {
  const std::string good = encode_backup_manifest(sample());
  // The body is everything before the last "check ", so it ends where the check line begins.
  const std::string body = good.substr(0, good.rfind("check "));
  struct Case {
    const char* what;
    std::string text;
    const char* why;
  } cases[] = {
      {"cut in the check line", good.substr(0, good.size() - 5), "cut short"},
      {"cut before the check line", body, "no check line"},
      {"cut in a family", good.substr(0, good.find("end")), "no check line"},
      {"a changed size",
       [&] {
         std::string t = good;
         // Turning the first "726" into "826" keeps the shape and the old check line, so only the
         // sum comparison can refuse it.
         t[t.find("726")] = '8';
         return t;
       }(),
       "check does not match"},
      {"another format", with_check("TVOR-BACKUP 2\ntime 2026-12-13T13:53:03\n"), "not a backup"},
      {"no family", with_check("TVOR-BACKUP 1\ntime 2026-12-13T13:53:03\n"), "no family"},
      {"a bad time", with_check("TVOR-BACKUP 1\ntime yesterday\nfamily 1-A.DAT C:\\A.DAT\n"),
       "line 2"},
      {"a family without end",
       with_check("TVOR-BACKUP 1\ntime 2026-12-13T13:53:03\nfamily 1-A.DAT C:\\A.DAT\n"
                  "drive C /x\nfolder /x\n"),
       "no end line"},
      {"a member before the folder line",
       with_check("TVOR-BACKUP 1\ntime 2026-12-13T13:53:03\nfamily 1-A.DAT C:\\A.DAT\n"
                  "drive C /x\nold A.DAT 1 0000000000000001\nfolder /x\nend\n"),
       "line 5"},
      {"a sub-folder outside the backup",
       with_check("TVOR-BACKUP 1\ntime 2026-12-13T13:53:03\nfamily .. C:\\A.DAT\n"
                  "drive C /x\nfolder /x\nend\n"),
       "line 3"},
      {"a member that is no file name",
       with_check("TVOR-BACKUP 1\ntime 2026-12-13T13:53:03\nfamily 1-A.DAT C:\\A.DAT\n"
                  "drive C /x\nfolder /x\nold ../A.DAT 1 0000000000000001\nend\n"),
       "line 6"},
      {"a member twice",
       with_check("TVOR-BACKUP 1\ntime 2026-12-13T13:53:03\nfamily 1-A.DAT C:\\A.DAT\n"
                  "drive C /x\nfolder /x\nold A.DAT 1 0000000000000001\n"
                  "old A.DAT 1 0000000000000001\nend\n"),
       "listed twice"},
      {"a sum too short",
       with_check("TVOR-BACKUP 1\ntime 2026-12-13T13:53:03\nfamily 1-A.DAT C:\\A.DAT\n"
                  "drive C /x\nfolder /x\nold A.DAT 1 01\nend\n"),
       "line 6"},
      {"one sub-folder for two families",
       with_check("TVOR-BACKUP 1\ntime 2026-12-13T13:53:03\nfamily 1-A.DAT C:\\A.DAT\n"
                  "drive C /x\nfolder /x\nend\nfamily 1-A.DAT C:\\B\\A.DAT\n"
                  "drive C /x\nfolder /x/b\nend\n"),
       "named twice"},
  };
  // Each case must be refused, and its reason must contain the expected phrase; for shape errors
  // that is the number of the offending line.
  for (const Case& c : cases) {
    BackupManifest out;
    std::string why;
    EXPECT_FALSE(decode_backup_manifest(c.text, out, why)) << c.what;
    // A substring match lets the decoder add detail around the phrase; the full reason is printed
    // on mismatch.
    EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
  }
}

}  // namespace
}  // namespace tvor
