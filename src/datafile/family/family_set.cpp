#include "datafile/family/family_set.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <set>

#include "datafile/family/family_extensions.h"
#include "datafile/family/family_lock.h"
#include "datafile/family/program_journal.h"
#include "platform/ascii_case.h"
#include "platform/host_io.h"
#include "runtime/dos/file_services.h"
#include "runtime/text/text_ops.h"
#include "runtime/threads/side_by_side.h"

namespace tvor {
namespace {

// A set id no other run has used: from the host's random source, with the
// clock and the process mixed in should it give little.
SetId new_set_id() {
  SetId id{};
  std::random_device random;
  for (size_t i = 0; i < id.size(); i += 4) {
    const uint32_t value = random();
    std::memcpy(id.data() + i, &value, 4);
  }
  const uint64_t now =
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count() ^
                            std::chrono::system_clock::now().time_since_epoch().count());
  const uint64_t pid = static_cast<uint64_t>(::getpid());
  for (size_t i = 0; i < 8; ++i) {
    id[i] ^= static_cast<uint8_t>(now >> (8 * i));
    id[8 + i] ^= static_cast<uint8_t>(pid >> (8 * i));
  }
  return id;
}

std::string host_folder_of(const std::string& host_path) {
  const size_t slash = host_path.rfind('/');
  return slash == std::string::npos ? std::string(".")
                                    : host_path.substr(0, slash == 0 ? 1 : slash);
}

std::string host_file_name(const std::string& host_path) {
  const size_t slash = host_path.rfind('/');
  return slash == std::string::npos ? host_path : host_path.substr(slash + 1);
}

// A host file read whole (journals are small): 1 read, 0 not there, -1 it
// is there but cannot be read.
int read_host_file(const std::string& path, std::vector<uint8_t>& bytes) {
  bytes.clear();
  HostIo& io = host_io();
  const int fd = io.open(path, O_RDONLY, 0);
  if (fd == -ENOENT || fd == -ENOTDIR) return 0;
  if (fd < 0) return -1;
  HostStat st;
  int result = io.fstat(fd, st) < 0 ? -1 : 1;
  if (result == 1) {
    bytes.resize(static_cast<size_t>(std::min<uint64_t>(st.size, 1u << 24)));
    size_t done = 0;
    while (done < bytes.size()) {
      const int64_t got =
          io.pread(fd, bytes.data() + done, bytes.size() - done, static_cast<int64_t>(done));
      if (got <= 0) break;
      done += static_cast<size_t>(got);
    }
    if (done != bytes.size()) result = -1;
  }
  io.close(fd);
  return result;
}

// Where the program journal of `journal` is, as found; "" when it is not.
struct FoundProgramJournal {
  SetCommit state = SetCommit::not_committed;
  std::string path;  // host path of the journal that commits the set
  ProgramJournal contents;
};

FoundProgramJournal find_program_journal(std::string_view data_name, const RenameJournal& journal) {
  FoundProgramJournal found;
  std::vector<std::string> places{journal.program_journal};
  const std::string data_host = host_path_of(trimmed(data_name));
  if (!data_host.empty()) {
    const std::string beside =
        host_folder_of(data_host) + "/" + host_file_name(journal.program_journal);
    if (beside != journal.program_journal) places.push_back(beside);
  }
  bool unreadable = false;
  for (const std::string& place : places) {
    std::vector<uint8_t> bytes;
    const int read = read_host_file(place, bytes);
    if (read < 0) unreadable = true;
    if (read <= 0) continue;
    ProgramJournal contents;
    // Cut short while it was written: the set was never committed.
    if (!decode_program_journal(bytes, contents)) continue;
    if (contents.set_id != journal.set_id) continue;  // another set's
    found.state = SetCommit::committed;
    found.path = place;
    found.contents = std::move(contents);
    return found;
  }
  found.state = unreadable ? SetCommit::unreadable : SetCommit::not_committed;
  return found;
}

// The member's own journal, when it is one of the set `id` and fits the
// family: its placement. False otherwise (none, another set's, damaged).
bool member_placement(const std::string& data_name, const SetId& id, FamilyPlacement& in_place) {
  const std::string journal_name = rename_journal_name(data_name);
  if (file_exists(journal_name) != 1) return false;
  std::vector<uint8_t> bytes;
  RenameJournal journal;
  if (!read_journal_file(journal_name, bytes) || !decode_family_journal(bytes, journal))
    return false;
  return journal.in_set() && journal.set_id == id &&
         journal_fits_family(data_name, journal, in_place);
}

// The other members of a committed set rolled forward, each under its own
// lock (a member another process holds is left to that process, which
// finishes it as it opens it). True when no member of the set is left with
// its journal, so the program journal may go.
bool roll_other_members_forward(const std::string& own_host, const FoundProgramJournal& set) {
  bool all_done = true;
  for (const std::string& member_host : set.contents.members) {
    if (member_host == own_host) continue;
    const std::string member = dos_name_of_host_path(member_host);
    if (member.empty()) {
      all_done = false;  // no drive reaches it: it finishes when opened itself
      continue;
    }
    if (file_exists(rename_journal_name(member)) != 1) continue;
    FamilyLock lock;
    if (lock.lock(member, LockKind::exclusive) != LOCK_TAKEN) {
      all_done = false;
      continue;
    }
    FamilyPlacement in_place;
    if (!member_placement(member, set.contents.set_id, in_place)) {
      all_done = false;  // not this set's journal: left as it is
      continue;
    }
    if (place_family_members(member, in_place) == 0) retire_journal(rename_journal_name(member));
    if (file_exists(rename_journal_name(member)) == 1) all_done = false;
  }
  return all_done;
}

int remove_host_file(const std::string& path) {
  HostIo& io = host_io();
  const int removed = io.unlink(path);
  if (removed < 0 && removed != -ENOENT) return -1;
  return io.fsync_dir(host_folder_of(path)) < 0 ? -1 : 0;
}

// ---- putting a set in place ----

// Flushes of different files are waited for together, not one after
// another: the disk takes them in one go.
constexpr unsigned FLUSHES_AT_ONCE = 8;

// work(i) for every i < count, a few at once. True when none failed (after
// a failure no more are begun).
bool side_by_side(size_t count, const std::function<int(size_t)>& work) {
  SideBySide side;
  return side.run(count, FLUSHES_AT_ONCE, work) == NO_TASK_FAILED;
}

// Each folder named once: the folders of `names` (DOS names of files).
std::vector<std::string> folders_of(const std::vector<std::string>& names) {
  std::vector<std::string> folders;
  std::set<std::string> seen;
  for (const std::string& name : names)
    if (seen.insert(upper_ascii(dir_part(name))).second) folders.push_back(name);
  return folders;
}

// Flushes the folder of each name: true when all reached the disk.
bool flush_folders_of(const std::vector<std::string>& names) {
  const std::vector<std::string> folders = folders_of(names);
  return side_by_side(folders.size(), [&](size_t i) { return flush_folder(folders[i]); });
}

struct Member {
  std::string data_name;
  std::string journal_name;
  FamilyPlacement placement;
  std::vector<uint8_t> journal_bytes;
};

int put_single_family(const FamilyCut& cut) {
  if (cut.removals.empty()) return put_family_in_place(cut.data_name, cut.renames);
  RenameJournal journal;
  for (const FamilyRename& r : cut.renames)
    journal.renames.push_back({name_part(r.work_name), name_part(r.final_name)});
  for (const std::string& name : cut.removals) journal.removals.push_back(name_part(name));
  const std::string data_name = trimmed(cut.data_name);
  FamilyPlacement placement;
  if (!journal_fits_family(data_name, journal, placement)) return -1;
  const std::vector<uint8_t> bytes = encode_family_journal(journal);
  const std::string journal_name = rename_journal_name(data_name);
  if (bytes.empty() || write_journal_file(journal_name, bytes) != 0) {
    delete_file(journal_name);
    return -1;
  }
  if (place_family_members(data_name, placement) != 0) return -1;
  return retire_journal(journal_name);
}

// Deletes the members' journals of a set that was not committed. True when
// none is left.
bool withdraw_journals(const std::vector<Member>& members) {
  bool all_gone = true;
  for (const Member& m : members) {
    if (file_exists(m.journal_name) == 1 && delete_file(m.journal_name) != 0) all_gone = false;
    if (flush_folder(m.journal_name) != 0) all_gone = false;
  }
  return all_gone;
}

// After the program journal's write failed: true when it is on disk whole
// all the same (the set is committed), false when it is gone or cut short
// (deleted where that can be done).
bool committed_after_all(const std::string& program_journal, const std::string& host,
                         const SetId& id) {
  if (delete_file(program_journal) == 0 && flush_folder(program_journal) == 0) return false;
  std::vector<uint8_t> bytes;
  ProgramJournal contents;
  return read_host_file(host, bytes) == 1 && decode_program_journal(bytes, contents) &&
         contents.set_id == id;
}

}  // namespace

std::string program_journal_name(std::string_view data_name) {
  std::string name = rename_journal_name(data_name);
  name[name.size() - 2] = 'P';  // NAME.WRJ -> NAME.WPJ, NAME.VRJ -> NAME.VPJ
  return name;
}

void clear_stale_program_journal(std::string_view data_name) {
  const std::string program = program_journal_name(trimmed(data_name));
  if (file_exists(program) != 1) return;
  const std::string host = host_path_of(program);
  std::vector<uint8_t> bytes;
  if (host.empty() || read_host_file(host, bytes) != 1) return;
  ProgramJournal contents;
  if (decode_program_journal(bytes, contents)) {
    for (const std::string& member_host : contents.members) {
      const std::string member = dos_name_of_host_path(member_host);
      if (member.empty()) return;  // cannot tell: it stays
      const std::string journal_name = rename_journal_name(member);
      if (file_exists(journal_name) != 1) continue;
      std::vector<uint8_t> member_bytes;
      if (!read_journal_file(journal_name, member_bytes)) return;  // cannot tell: it stays
      // A journal cut short was never one of a committed set.
      RenameJournal journal;
      if (decode_family_journal(member_bytes, journal) && journal.in_set() &&
          journal.set_id == contents.set_id)
        return;  // still needed
    }
  }
  remove_host_file(host);
}

SetCommit set_commit_state(std::string_view data_name, const RenameJournal& journal) {
  return find_program_journal(data_name, journal).state;
}

int finish_set_member(std::string_view data_name, const RenameJournal& journal,
                      const FamilyPlacement& in_place) {
  const std::string data = trimmed(data_name);
  const std::string journal_name = rename_journal_name(data);
  const FoundProgramJournal set = find_program_journal(data, journal);
  switch (set.state) {
    case SetCommit::unreadable:
      return FAMILY_REPLACEMENT_FAILED;
    case SetCommit::not_committed: {
      // Never committed: nothing was renamed. The new family's work files
      // go before the journal, so a stop meanwhile repeats this.
      FamilyPlacement work;
      for (const FamilyRename& r : in_place.renames) work.removals.push_back(r.work_name);
      // The data work file last: a memo work file is never left without it.
      const std::string data_work = upper_ascii(name_part(family_name(data, ".T00")));
      std::stable_partition(work.removals.begin(), work.removals.end(),
                            [&](const std::string& n) { return upper_ascii(n) != data_work; });
      if (place_family_members(data, work) != 0) return FAMILY_REPLACEMENT_FAILED;
      if (flush_folder(journal_name) != 0 || delete_file(journal_name) != 0 ||
          flush_folder(journal_name) != 0)
        return FAMILY_REPLACEMENT_FAILED;
      return FAMILY_REPLACEMENT_DONE;
    }
    case SetCommit::committed:
      break;
  }
  if (place_family_members(data, in_place) != 0) return FAMILY_REPLACEMENT_FAILED;
  const int retired = retire_journal(journal_name);
  // The set goes forward as one: every other member too, so that opening
  // any of them leaves no family of the set behind.
  const bool others_done = roll_other_members_forward(host_path_of(data), set);
  // The program journal goes once no journal of the set is left. Should a
  // deletion not have reached the disk, a journal that comes back without
  // it finds nothing to delete: its work files are in place already.
  if (others_done && file_exists(journal_name) != 1 && remove_host_file(set.path) != 0)
    return FAMILY_IN_PLACE_UNFLUSHED;
  return retired == 0 ? FAMILY_REPLACEMENT_DONE : FAMILY_IN_PLACE_UNFLUSHED;
}

int put_family_set_in_place(const std::vector<FamilyCut>& set, std::string_view program_journal) {
  if (set.empty()) return 0;
  const std::string program = trimmed(program_journal);
  if (program.empty()) return set.size() == 1 ? put_single_family(set.front()) : -1;

  // Every journal is made and checked before anything is written: a set
  // whose journal recovery would refuse is never begun.
  const std::string program_host = host_path_of(program);
  if (program_host.empty()) return -1;
  const SetId id = new_set_id();
  ProgramJournal contents;
  contents.set_id = id;
  std::vector<Member> members;
  std::set<std::string> families;
  for (const FamilyCut& cut : set) {
    Member m;
    m.data_name = trimmed(cut.data_name);
    m.journal_name = rename_journal_name(m.data_name);
    const std::string host = host_path_of(m.data_name);
    // One family twice, or two data files of one stem in one folder (one
    // journal, one memo file, the same key files), would write one journal
    // over the other.
    if (host.empty() || !families.insert(upper_ascii(host_path_of(m.journal_name))).second)
      return -1;
    RenameJournal journal;
    for (const FamilyRename& r : cut.renames)
      journal.renames.push_back({name_part(r.work_name), name_part(r.final_name)});
    for (const std::string& name : cut.removals) journal.removals.push_back(name_part(name));
    journal.program_journal = program_host;
    journal.set_id = id;
    if (journal.renames.empty() && journal.removals.empty()) continue;  // nothing to put
    if (!journal_fits_family(m.data_name, journal, m.placement)) return -1;
    m.journal_bytes = encode_family_journal(journal);
    if (m.journal_bytes.empty()) return -1;
    contents.members.push_back(host);
    members.push_back(std::move(m));
  }
  if (members.empty()) return 0;
  const std::vector<uint8_t> program_bytes = encode_program_journal(contents);
  if (program_bytes.empty()) return -1;

  std::vector<std::string> journals;
  for (const Member& m : members) journals.push_back(m.journal_name);
  const bool written = side_by_side(members.size(), [&](size_t i) {
    return write_journal_file(members[i].journal_name, members[i].journal_bytes, false);
  });
  if (!written || !flush_folders_of(journals)) {
    // Not committed: no journal of the set may outlive the run.
    withdraw_journals(members);
    return -1;
  }
  // The commit: from here on every family of the set goes forward.
  if (write_journal_file(program, program_bytes) != 0 || host_path_of(program) != program_host) {
    if (!committed_after_all(program, program_host, id)) {
      withdraw_journals(members);
      return -1;
    }
  }
  // Every family goes in, even when one of them cannot: the further the
  // set got, the less the recovery has to do.
  std::atomic<bool> placed{true};
  side_by_side(members.size(), [&](size_t i) {
    if (place_family_members(members[i].data_name, members[i].placement) != 0) placed = false;
    return 0;
  });
  // A rename that failed twice: the journals stay, and the next opening of
  // any family of the set finishes them all.
  if (!placed) return -1;
  // The journals go only once the renames are on disk; until then they stay
  // and redo them after a crash.
  if (!flush_folders_of(journals)) return FAMILY_IN_PLACE_UNFLUSHED;
  bool retired = true;
  for (const Member& m : members)
    if (delete_file(m.journal_name) != 0) retired = false;
  if (!flush_folders_of(journals)) retired = false;
  // The program journal goes last: while a member's journal stays, it must
  // still find the set committed. (One whose deletion did not reach the
  // disk and comes back without it finds its work files in place: nothing
  // left to delete.)
  for (const Member& m : members)
    if (file_exists(m.journal_name) == 1) return FAMILY_IN_PLACE_UNFLUSHED;
  if (delete_file(program) != 0 || flush_folder(program) != 0) return FAMILY_IN_PLACE_UNFLUSHED;
  return retired ? 0 : FAMILY_IN_PLACE_UNFLUSHED;
}

}  // namespace tvor
