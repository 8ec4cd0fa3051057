#include "datafile/family/family_backup.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "datafile/family/family_members.h"
#include "platform/ascii_case.h"
#include "platform/clock.h"
#include "platform/dos_namespace.h"
#include "platform/host_io.h"
#include "runtime/dos/file_services.h"
#include "runtime/text/text_ops.h"

namespace tvor {
namespace {

std::string upper_file_name(std::string_view dos_name) {
  return upper_ascii(name_part(trimmed(dos_name)));
}

std::string run_time() {
  const DosDateTime t = read_dos_clock();
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hours,
                t.minutes, t.seconds);
  return text;
}

std::string full_dos_name(std::string_view name) {
  std::string copy = trimmed(name);
  std::string full;
  return full_path(copy, full) == 0 ? full : copy;
}

// A work name as a full DOS name: a bare file name lies beside the data file.
std::string in_folder_of(const std::string& data_name, const std::string& name) {
  const std::string text = trimmed(name);
  if (text.find_first_of(":\\/") != std::string::npos) return full_dos_name(text);
  return dir_part(data_name) + text;
}

std::string host_folder_of(const std::string& host_path) {
  const size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : host_path.substr(0, slash);
}

// Writes `text` as the file `path` (replacing one there), flushed. 0 or -errno.
int write_flushed(const std::string& path, const std::string& text) {
  HostIo& io = host_io();
  const int fd = io.open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return fd;
  int result = 0;
  size_t done = 0;
  while (result == 0 && done < text.size()) {
    const int64_t n = io.write(fd, text.data() + done, text.size() - done);
    if (n <= 0)
      result = n < 0 ? static_cast<int>(n) : -EIO;
    else
      done += static_cast<size_t>(n);
  }
  if (result == 0) result = io.fsync(fd);
  const int closed = io.close(fd);
  return result != 0 ? result : closed < 0 ? closed : 0;
}

}  // namespace

FamilyBackup::FamilyBackup(std::string folder) : folder_(std::move(folder)) {
  while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
  manifest_.time = run_time();
}

int FamilyBackup::fail(const std::string& what, int result) {
  why_ = what + ": " + host_reason(-result);
  return -1;
}

int FamilyBackup::check() {
  HostStat st;
  const int found = host_io().stat(folder_, st);
  if (found == -ENOENT) return 0;
  if (found != 0) return fail("cannot use the backup folder " + folder_, found);
  if (!st.is_dir) {
    why_ = "the backup folder " + folder_ + " is a file, not a folder";
    return -1;
  }
  if (host_io().stat(folder_ + "/" + BACKUP_MANIFEST_NAME, st) == 0) {
    why_ = folder_ + " already holds a backup: restore it (tvor --restore=" + folder_ +
           ") or move it away, or name another folder";
    return -1;
  }
  return 0;
}

int FamilyBackup::keep(std::string_view data_name, const std::vector<FamilyRename>& renames,
                       const std::vector<std::string>& removals) {
  HostIo& io = host_io();
  why_.clear();
  HostStat st;
  const bool there = io.stat(folder_, st) == 0;
  const int made = make_host_folders(folder_);
  // Made, even when its flush failed: discard takes it away again.
  if (!there && io.stat(folder_, st) == 0) folder_made_ = true;
  if (made != 0) return fail("cannot make the backup folder " + folder_, made);
  const size_t files_before = files_.size();
  const size_t folders_before = folders_.size();
  auto undo = [&] {
    while (files_.size() > files_before) {
      io.unlink(files_.back());
      files_.pop_back();
    }
    while (folders_.size() > folders_before) {
      io.rmdir(folders_.back());
      folders_.pop_back();
    }
    return -1;
  };

  BackupFamily family;
  family.dos_name = full_dos_name(data_name);
  DosPath parsed;
  if (parse_dos_path(family.dos_name, parsed) != 0) {
    why_ = "cannot keep " + family.dos_name + ": not a DOS name";
    return -1;
  }
  family.drive = parsed.drive;
  family.drive_root = drive_folder(parsed.drive);
  const std::string data_host = host_path_of(family.dos_name);
  if (data_host.empty()) {
    why_ = "cannot keep " + family.dos_name + ": its folder cannot be found";
    return -1;
  }
  family.host_folder = host_folder_of(data_host);
  for (const BackupFamily& other : manifest_.families)
    if (upper_ascii(other.dos_name) == upper_ascii(family.dos_name)) {
      why_ = "cannot keep " + family.dos_name + " twice in one backup";
      return -1;
    }
  const std::string own = upper_file_name(family.dos_name);

  // A fresh sub-folder: one a run that stopped before its manifest left is
  // never written into.
  std::string sub;
  for (size_t n = manifest_.families.size() + 1;; ++n) {
    sub = std::to_string(n) + "-" + own;
    // Anything but a name that is there ends the search; mkdir then says
    // what is wrong with the folder.
    if (io.stat(folder_ + "/" + sub, st) != 0) break;
  }
  family.folder = sub;
  const std::string target = folder_ + "/" + sub;
  if (const int made_sub = io.mkdir(target, 0755); made_sub != 0)
    return fail("cannot make the backup folder " + target, made_sub);
  folders_.push_back(target);

  std::set<std::string> replaced, removed;
  for (const FamilyRename& r : renames) replaced.insert(upper_file_name(r.final_name));
  for (const std::string& name : removals) removed.insert(upper_file_name(name));

  for (const std::string& member : family_members_present(family.dos_name)) {
    const std::string name = upper_file_name(member);
    const std::string from = host_path_of(member);
    const std::string to = target + "/" + name;
    BackupMember kept{name, {}};
    // A file the cut-over takes out of the family is never written again:
    // a link keeps it without a copy. One that stays in place is copied.
    bool linked = false;
    if (replaced.count(name) != 0 || removed.count(name) != 0) {
      if (io.link(from, to) == 0) {
        files_.push_back(to);
        linked = true;
        if (const int read = digest_host_file(to, kept.digest); read != 0) {
          fail("cannot read " + member, read);
          return undo();
        }
      }
    }
    if (!linked) {
      if (const int copied = copy_host_file(from, to, kept.digest); copied != 0) {
        fail("cannot keep " + member + " in " + target, copied);
        return undo();
      }
      files_.push_back(to);
    }
    family.old_members.push_back(std::move(kept));
  }
  if (const int flushed = io.fsync_dir(target); flushed != 0) {
    fail("cannot flush the backup folder " + target, flushed);
    return undo();
  }

  // The family after the cut-over: the members it leaves alone, and the
  // work files under their final names.
  for (const BackupMember& member : family.old_members)
    if (replaced.count(member.name) == 0 && removed.count(member.name) == 0)
      family.new_members.push_back(member);
  for (const FamilyRename& r : renames) {
    BackupMember placed{upper_file_name(r.final_name), {}};
    const std::string work = host_path_of(in_folder_of(family.dos_name, r.work_name));
    if (const int read = digest_host_file(work, placed.digest); read != 0) {
      fail("cannot read " + trimmed(r.work_name), read);
      return undo();
    }
    family.new_members.push_back(std::move(placed));
  }
  // The data file first, then the others by name, as the listing gives them.
  std::stable_sort(family.new_members.begin(), family.new_members.end(),
                   [&own](const BackupMember& a, const BackupMember& b) {
                     if ((a.name == own) != (b.name == own)) return a.name == own;
                     return a.name < b.name;
                   });
  manifest_.families.push_back(std::move(family));
  return 0;
}

int FamilyBackup::finish() {
  HostIo& io = host_io();
  const std::string path = folder_ + "/" + BACKUP_MANIFEST_NAME;
  // Written whole under a name of this process first: a MANIFEST is always a
  // whole one, and two runs backing up into one folder at once never write
  // over each other's.
  const std::string part = path + "." + std::to_string(::getpid()) + ".new";
  int result = write_flushed(part, encode_backup_manifest(manifest_));
  if (result == 0) {
    // A link fails where a MANIFEST is there already; a file system without
    // links gets a rename once none is there.
    result = io.link(part, path);
    if (result != 0 && result != -EEXIST) {
      HostStat st;
      result = io.stat(path, st) == 0 ? -EEXIST : io.rename(part, path);
    }
  }
  io.unlink(part);
  if (result == -EEXIST) {
    why_ = "another run wrote a backup to " + folder_ + " meanwhile";
    return -1;
  }
  if (result != 0) return fail("cannot write the backup manifest " + path, result);
  manifest_written_ = true;
  if (const int flushed = io.fsync_dir(folder_); flushed != 0)
    return fail("cannot flush the backup folder " + folder_, flushed);
  // A folder made for this backup is an entry of its parent.
  if (folder_made_) {
    const std::string parent = host_folder_of(folder_);
    if (const int flushed = io.fsync_dir(parent); flushed != 0)
      return fail("cannot flush the folder " + parent, flushed);
  }
  return 0;
}

void FamilyBackup::discard() {
  HostIo& io = host_io();
  if (manifest_written_) io.unlink(folder_ + "/" + BACKUP_MANIFEST_NAME);
  manifest_written_ = false;
  for (auto it = files_.rbegin(); it != files_.rend(); ++it) io.unlink(*it);
  files_.clear();
  for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) io.rmdir(*it);
  folders_.clear();
  if (folder_made_ && io.rmdir(folder_) == 0) {
    io.fsync_dir(host_folder_of(folder_));
  } else {
    io.fsync_dir(folder_);
  }
  folder_made_ = false;
  manifest_.families.clear();
}

}  // namespace tvor
