/*
 * Puts back the families a backup kept, as one set. restore_families builds a Restore, which keeps
 * one Family record per target and one shared RestoreResult; run() takes them through fixed stages
 * in order: lock each family and finish any stopped replacement, compare its members now with the
 * manifest, check the backup copies, copy them under work names, hand every family to
 * put_family_set_in_place together, then delete the families the run created. Stages before the
 * copying only refuse, so nothing is written. A failure before the set is committed deletes the
 * work files written so far; after it is committed, the next opening finishes the work.
 */
#include "datafile/family/family_restore.h"

#include <map>
#include <memory>

#include "datafile/family/family_extensions.h"
#include "datafile/family/family_lock.h"
#include "datafile/family/family_members.h"
#include "datafile/family/family_replacement.h"
#include "datafile/family/family_set.h"
#include "datafile/messages.h"
#include "platform/ascii_case.h"
#include "platform/host_file_copy.h"
#include "platform/host_io.h"
#include "runtime/dos/file_services.h"
#include "runtime/text/text_ops.h"

namespace tvor {
namespace {

using MemberMap = std::map<std::string, FileDigest>;

// A name that appears twice keeps the last digest. Keys are compared exactly, so both maps must
// spell names alike; take_stock upper-cases its side.
MemberMap as_map(const std::vector<BackupMember>& members) {
  MemberMap map;
  for (const BackupMember& m : members) map[m.name] = m.digest;
  return map;
}

// The first way `now` differs from `then`, in words; "" when they agree.
std::string difference(const MemberMap& then, const MemberMap& now) {
  // Names in `then` are checked first, in map order, and then the extras in `now`. For example,
  // then {A.K01: 10 bytes} and now {A.K01: 12 bytes, A.BLD} gives "A.K01 is 12 bytes, not 10"; the
  // added A.BLD is not reported.
  for (const auto& [name, digest] : then) {
    const auto found = now.find(name);
    if (found == now.end()) return name + " is gone";
    if (found->second.size != digest.size)
      return name + " is " + std::to_string(found->second.size) + " bytes, not " +
             std::to_string(digest.size);
    if (found->second.sum != digest.sum) return name + " holds other bytes";
  }
  for (const auto& [name, digest] : now)
    if (then.count(name) == 0) return name + " was added";
  return "";
}

// Where one family stands, and what putting it back needs.
struct Family {
  // Points into the caller's targets vector, so that vector must outlive the Restore.
  const RestoreTarget* target = nullptr;
  std::string data_name;
  std::string shown;  // as messages name it
  FamilyLock lock;
  // Keyed by the upper-cased bare name, so the host's letter case does not matter.
  std::vector<std::string> present;  // full DOS names of the members now
  MemberMap now;
  bool already = false;                 // as the backup has it
  // Each name is recorded before its copy starts, so a half-written file is deleted with the rest.
  std::vector<std::string> work_files;  // full DOS names this restore wrote
};

class Restore {
 public:
  Restore(const std::string& folder, const std::vector<RestoreTarget>& targets, bool force,
          const std::function<bool()>& stop)
      : folder_(folder), force_(force), stop_(stop) {
    for (const RestoreTarget& t : targets) {
      auto f = std::make_unique<Family>();
      // The address of the caller's element, not a copy.
      f->target = &t;
      f->data_name = trimmed(t.data_name);
      f->shown = t.kept->dos_name;
      families_.push_back(std::move(f));
    }
  }

  // When every family is already as the backup has it, nothing is written and the result is
  // RESTORE_NOTHING_TO_DO.
  RestoreResult run() {
    if (!lock_and_recover() || !take_stock() || !check_copies()) return refused();
    bool any = false;
    for (const auto& f : families_)
      if (f->already)
        result_.already.push_back(f->shown);
      else
        any = true;
    if (!any) {
      result_.code = RESTORE_NOTHING_TO_DO;
      return result_;
    }
    // A stop that arrives after the last copy still counts: the work files are deleted before any
    // cut-over.
    if (!write_work_files() || stopped()) return failed_before_cut_over();
    if (!cut_over()) return result_;
    if (!delete_created()) return result_;
    result_.code = RESTORE_DONE;
    return result_;
  }

 private:
  RestoreResult refused() {
    result_.code = RESTORE_REFUSED;
    return result_;
  }

  // Returns false so that a stage can end with `return refuse(...)`; run() sets the code through
  // refused().
  bool refuse(std::string why) {
    result_.why = std::move(why);
    return false;
  }

  // What the last failed file operation was, with the host's reason.
  static std::string host_reason_now() {
    const std::string text = file_failure_text(last_file_failure());
    return text.empty() ? "no reason given by the host" : text;
  }

  // Each family locked as a run locks it, and a replacement of it that
  // stopped halfway finished as an opening finishes it.
  bool lock_and_recover() {
    for (const auto& f : families_) {
      // On pass 0 the family is locked and its stopped replacement finished. Pass 1 locks again,
      // because the renames may have put another file under the data file's name. It then breaks
      // before finishing a second time.
      for (int pass = 0; pass < 2; ++pass) {
        // Again after a finished replacement: the name may bear another file.
        switch (f->lock.lock(f->data_name, LockKind::exclusive)) {
          case LOCK_TAKEN:
            break;
          case LOCK_IN_USE:
            return refuse(family_in_use_message(f->data_name));
          default:
            return refuse("cannot lock " + f->shown + ": " + host_reason_now());
        }
        if (pass == 1) break;
        switch (finish_family_replacement(f->data_name)) {
          case FAMILY_REPLACEMENT_DONE:
          // The renames are done, so an unflushed folder is no reason to refuse.
          case FAMILY_IN_PLACE_UNFLUSHED:
            break;
          case FAMILY_JOURNAL_DAMAGED:
            return refuse(
                damaged_journal_text(rename_journal_name(f->data_name), "restore", f->data_name));
          default:
            return refuse("an unfinished replacement of " + f->shown +
                          " could not be finished: " + host_reason_now());
        }
      }
    }
    return true;
  }

  // Each family's members now, against the manifest.
  bool take_stock() {
    for (const auto& f : families_) {
      const BackupFamily& kept = *f->target->kept;
      f->present = family_members_present(f->data_name);
      for (const std::string& member : f->present) {
        FileDigest digest;
        // digest_host_file returns a negative error, which is negated for host_reason.
        if (const int read = digest_host_file(host_path_of(member), digest); read != 0)
          return refuse("cannot read " + member + ": " + host_reason(-read));
        f->now[upper_ascii(name_part(member))] = digest;
      }
      // A match with the old members means the family is already restored. A match with the new
      // members means it is exactly as the run left it, and it is restored silently. Anything else
      // is refused, or with force noted in `forced`.
      if (difference(as_map(kept.old_members), f->now).empty()) {
        f->already = true;
        continue;
      }
      const std::string changed = difference(as_map(kept.new_members), f->now);
      if (changed.empty()) continue;
      if (!force_)
        return refuse(f->shown + " changed since the backup in " + folder_ + " was made (" +
                      changed + "); --force restores it all the same");
      result_.forced.push_back(f->shown + " had changed since the backup (" + changed + ")");
    }
    return true;
  }

  std::string copy_of(const Family& f, const std::string& member) const {
    // The host path of a kept copy: the backup folder, then the family's own subfolder, then the
    // member's name.
    return folder_ + "/" + f.target->kept->folder + "/" + member;
  }

  // The copies hold what the manifest says, and each is a member of its
  // family.
  bool check_copies() {
    for (const auto& f : families_) {
      if (f->already) continue;
      for (const BackupMember& m : f->target->kept->old_members) {
        // An empty work name means the name is no member of this family, so no rename could be
        // built for it.
        if (member_work_name(f->data_name, m.name).empty())
          return refuse("the backup in " + folder_ + " names " + m.name +
                        ", which is no member of " + f->shown);
        FileDigest digest;
        const int read = digest_host_file(copy_of(*f, m.name), digest);
        if (read != 0)
          return refuse("the backup in " + folder_ + " cannot be read: " + f->target->kept->folder +
                        "/" + m.name + ": " + host_reason(-read));
        if (!(digest == m.digest))
          return refuse("the backup in " + folder_ + " is damaged: " + f->target->kept->folder +
                        "/" + m.name + " does not hold what its manifest says");
      }
    }
    return true;
  }

  // True, with the result saying so, when the caller asks to stop.
  bool stopped() {
    // An empty `stop` function never stops the run.
    if (!stop_ || !stop_()) return false;
    result_.stopped = true;
    result_.why = "interrupted";
    return true;
  }

  // The kept members copied under the work names, flushed.
  bool write_work_files() {
    for (const auto& f : families_) {
      if (f->already) continue;
      for (const BackupMember& m : f->target->kept->old_members) {
        if (stopped()) return false;
        const std::string work = member_work_name(f->data_name, m.name);
        // Only the data work file (.T00) takes a lock, through lock_new_file.
        if (work == family_name(f->data_name, ".T00")) {
          // The data work file is locked as a run locks its new data file.
          switch (f->lock.lock_new_file(work, LockKind::exclusive)) {
            case LOCK_TAKEN:
              break;
            case LOCK_IN_USE:
              result_.why = family_in_use_message(f->data_name);
              return false;
            default:
              result_.why = "cannot write " + work + ": " + host_reason_now();
              return false;
          }
        }
        f->work_files.push_back(work);
        FileDigest written;
        // CopyTarget::replace writes over a work file left behind by an earlier attempt.
        const int copied =
            copy_host_file(copy_of(*f, m.name), host_path_of(work), written, CopyTarget::replace);
        if (copied != 0) {
          result_.why = "cannot write " + work + ": " + host_reason(-copied);
          return false;
        }
        // The digest taken while copying is checked again, which catches a backup file that
        // changed after check_copies read it.
        if (!(written == m.digest)) {
          result_.why = "the backup in " + folder_ +
                        " changed while it was read: " + f->target->kept->folder + "/" + m.name;
          return false;
        }
      }
      // The folder is flushed once per family, after all of that family's copies.
      if (flush_folder(f->data_name) != 0) {
        result_.why = "cannot flush the folder of " + f->shown + ": " + host_reason_now();
        return false;
      }
    }
    return true;
  }

  void delete_work_files() {
    for (const auto& f : families_)
      for (const std::string& work : f->work_files)
        if (file_exists(work) == 1) delete_file(work);
  }

  RestoreResult failed_before_cut_over() {
    delete_work_files();
    result_.why += "; nothing was restored";
    result_.code = RESTORE_FAILED;
    return result_;
  }

  // Every family with members to bring back, as one set.
  bool cut_over() {
    std::vector<FamilyCut> set;
    for (const auto& f : families_) {
      const BackupFamily& kept = *f->target->kept;
      // A family with no old members was created by the run; delete_created removes it instead.
      if (f->already || kept.old_members.empty()) continue;
      FamilyCut cut;
      cut.data_name = f->data_name;
      const MemberMap old_members = as_map(kept.old_members);
      for (const BackupMember& m : kept.old_members)
        cut.renames.push_back(
            {member_work_name(f->data_name, m.name), dir_part(f->data_name) + m.name});
      for (const std::string& member : f->present)
        if (old_members.count(upper_ascii(name_part(member))) == 0)
          cut.removals.push_back(name_part(member));
      set.push_back(std::move(cut));
    }
    if (set.empty()) return true;
    // The program journal is named after the first family. A result of 0 or more includes
    // FAMILY_IN_PLACE_UNFLUSHED, where the renames are already done.
    const int placed = put_family_set_in_place(set, program_journal_name(set.front().data_name));
    if (placed >= 0) return true;
    bool committed = false;
    // A rename journal left behind means the set reached its commit. Without one, nothing was
    // placed and the work files can simply go.
    for (const FamilyCut& cut : set)
      if (family_replacement_pending(cut.data_name)) committed = true;
    if (!committed) {
      result_.why = "cannot put the kept files back in place: " + host_reason_now();
      failed_before_cut_over();
      return false;
    }
    // Committed: every family goes back, now or at the next opening.
    bool finished = true;
    for (const FamilyCut& cut : set)
      if (finish_family_replacement(cut.data_name) < 0) finished = false;
    if (finished) return true;
    result_.code = RESTORE_FAILED;
    result_.why = "the kept files are going back in place but a rename failed (" +
                  host_reason_now() + "); the next opening of any of them finishes it";
    return false;
  }

  // Families the run created had no file before it: they go, data file first,
  // so no data file is ever left without its key files.
  bool delete_created() {
    for (const auto& f : families_) {
      if (f->already || !f->target->kept->old_members.empty()) continue;
      for (const std::string& member : f->present) {
        // A failed delete counts only while the file is still there.
        if (delete_file(member) != 0 && file_exists(member) == 1) {
          result_.code = RESTORE_FAILED;
          result_.why = "cannot delete " + member +
                        ", made by the run the backup was taken for: " + host_reason_now();
          return false;
        }
      }
      // The flush result is not checked.
      flush_folder(f->data_name);
    }
    return true;
  }

  std::string folder_;
  bool force_;
  // Held by reference, so the function must outlive the Restore; restore_families keeps it in
  // scope for the whole run.
  const std::function<bool()>& stop_;
  std::vector<std::unique_ptr<Family>> families_;
  RestoreResult result_;
};

}  // namespace

RestoreResult restore_families(const std::string& backup_folder,
                               const std::vector<RestoreTarget>& targets, bool force,
                               const std::function<bool()>& stop) {
  // A new Restore for each call, so no state carries over between restores.
  Restore restore(backup_folder, targets, force, stop);
  return restore.run();
}

}  // namespace tvor
