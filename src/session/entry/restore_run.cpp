/*
 * Reads the backup manifest kept in a folder, decodes it, and works out for each family the DOS
 * name under which its data file can be reached now. The whole restore is refused if any family
 * cannot be placed or two families land on one host file. The targets then go to restore_families
 * under a break guard. Refusals and failures are reported on standard error, forced families as
 * warnings, and each family gets one line on standard output. The break state picks the exit code
 * both before and after that output.
 */
#include "session/entry/restore_run.h"

#include <fcntl.h>

#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

#include "datafile/family/backup_manifest.h"
#include "datafile/family/family_restore.h"
#include "platform/dos_namespace.h"
#include "platform/host_io.h"
#include "platform/signals.h"
#include "runtime/dos/file_services.h"
#include "session/entry/host_paths.h"
#include "session/screens/message_line.h"
#include "session/steps/session_driver.h"

namespace tvor {
namespace {

// 16 << 20 is 16 × 1,048,576 = 16,777,216 bytes; a larger manifest gets -EFBIG before any buffer
// is sized for it.
constexpr int64_t MANIFEST_MAX = 16 << 20;

// The manifest's text: 0, or -errno (-EFBIG for one no backup writes).
int read_manifest(const std::string& path, std::string& text) {
  HostIo& io = host_io();
  const int fd = io.open(path, O_RDONLY, 0);
  if (fd < 0) return fd;
  HostStat st;
  int result = io.fstat(fd, st);
  if (result == 0 && static_cast<int64_t>(st.size) > MANIFEST_MAX) result = -EFBIG;
  if (result == 0) {
    text.assign(st.size, '\0');
    size_t done = 0;
    // Short reads are continued until st.size bytes are in. A read of 0 before then (the file
    // shrank) becomes -EIO, so the caller never decodes a truncated text.
    while (done < text.size()) {
      const int64_t n = io.read(fd, text.data() + done, text.size() - done);
      if (n <= 0) {
        result = n < 0 ? static_cast<int>(n) : -EIO;
        break;
      }
      done += static_cast<size_t>(n);
    }
  }
  // Reached on every path after a successful open, whatever result holds.
  io.close(fd);
  return result;
}

// The DOS name the family's data file bears now: the run's own when its
// drive reaches the family's folder, else the file on a drive made for it.
std::string data_name_now(const BackupFamily& family, std::string& why) {
  std::error_code ec;
  // canonical fails when the folder is gone and resolves links, so the equivalence test below
  // compares real folders.
  const std::filesystem::path folder = std::filesystem::canonical(family.host_folder, ec);
  if (ec || !std::filesystem::is_directory(folder, ec)) {
    why = "the folder " + family.host_folder + " of " + family.dos_name + " is not there";
    return "";
  }
  // True only when the DOS name maps to a host path whose parent is the same folder; an error from
  // equivalent counts as false.
  auto reaches_folder = [&](const std::string& dos_name) {
    const std::string host = host_path_of(dos_name);
    std::error_code same;
    return !host.empty() &&
           std::filesystem::equivalent(std::filesystem::path(host).parent_path(), folder, same);
  };
  // The run's drive, as it was then, where nothing else bears its letter now.
  if (drive_folder(family.drive).empty()) set_drive(family.drive, family.drive_root);
  if (reaches_folder(family.dos_name)) return family.dos_name;
  // 0 means no letter could be had, which the message below reports.
  const char letter = drive_for_host_folder(folder.string());
  if (letter == 0) {
    why = "no drive letter is free for " + folder.string() + " (see TVOR_DRIVES)";
    return "";
  }
  return std::string(1, letter) + ":\\" + name_part(family.dos_name);
}

}  // namespace

int restore_backup(const std::string& folder, bool force) {
  const std::string manifest_path = folder + "/" + BACKUP_MANIFEST_NAME;
  std::string text;
  // -ENOENT or -ENOTDIR means the folder or its manifest is absent, reported as no backup; any
  // other error quotes the host reason.
  if (const int read = read_manifest(manifest_path, text); read != 0) {
    write_error_line(read == -ENOENT || read == -ENOTDIR
                         ? folder + " holds no backup (no " + BACKUP_MANIFEST_NAME + ")"
                         : "cannot read " + manifest_path + ": " + host_reason(-read));
    return EXIT_SESSION_FAILED;
  }
  BackupManifest manifest;
  std::string why;
  if (!decode_backup_manifest(text, manifest, why)) {
    write_error_line("the backup manifest " + manifest_path + " cannot be used: " + why);
    return EXIT_SESSION_FAILED;
  }
  std::vector<RestoreTarget> targets;
  std::set<std::string> hosts;
  for (const BackupFamily& family : manifest.families) {
    // why is shared with the decode step, but data_name_now sets it whenever it returns an empty
    // name, so the message below is never stale.
    RestoreTarget target{&family, data_name_now(family, why)};
    if (target.data_name.empty()) {
      write_error_line("cannot restore from " + folder + ": " + why);
      return EXIT_SESSION_FAILED;
    }
    // The test is on host paths, so two families whose different DOS names reach one file are
    // caught before anything is written.
    if (!hosts.insert(host_path_of(target.data_name)).second) {
      write_error_line("the backup manifest " + manifest_path + " cannot be used: it names " +
                       family.dos_name + " twice");
      return EXIT_SESSION_FAILED;
    }
    targets.push_back(std::move(target));
  }
  // A break stops the restore before its cut-over, with every work file
  // gone; once the cut-over begins the restore is finished first.
  guard_against_break(true);
  const RestoreResult result =
      restore_families(folder, targets, force, [] { return break_requested(); });
  // Set while the guard is still on, so a break that arrives from here on reports a finished
  // restore instead of the message set before start-up.
  if (result.code >= 0)
    set_break_message("tvor: interrupted; every file restored from " + folder + "\n");
  guard_against_break(false);
  // stopped: the break took effect before the cut-over, so nothing was changed.
  if (result.stopped) {
    write_error_line("interrupted; nothing was restored from " + folder);
    return EXIT_BREAK;
  }
  switch (result.code) {
    case RESTORE_REFUSED:
      write_error_line(result.why);
      return EXIT_SESSION_FAILED;
    case RESTORE_FAILED:
      write_error_line(result.why);
      return EXIT_FINAL_STAGE_FAILED;
    default:
      break;
  }
  for (const std::string& family : result.forced)
    write_error_line("warning: " + family + "; restored all the same");
  // A family is reported as already in place when its DOS name appears in result.already.
  for (const BackupFamily& family : manifest.families) {
    bool already = false;
    for (const std::string& name : result.already) already = already || name == family.dos_name;
    write_text(
        1, family.dos_name + (already ? " is as the backup has it already\n"
                                      : " restored from the backup of " + manifest.time + "\n"));
  }
  // A break during or after the cut-over did not stop it; it is reported only after every family's
  // line, with the break exit code.
  if (break_requested()) {
    write_error_line("interrupted; every file restored from " + folder);
    return EXIT_BREAK;
  }
  return EXIT_SESSION_DONE;
}

}  // namespace tvor
