#include "datafile/family/family_lock.h"

#include "datafile/family/family_extensions.h"
#include "datafile/format/data_file_open.h"
#include "datafile/messages.h"
#include "runtime/dos/file_services.h"
#include "runtime/text/text_ops.h"

namespace tvor {
namespace {

// Looks at a family whose data file keeps appearing and vanishing under the
// name no more often than this: someone is at work on it.
constexpr int FAMILY_LOCK_TRIES = 4;

// Locks one member when it is there and adds the lock to `taken`.
int lock_member(const std::string& name, LockKind kind, const std::vector<const FileLock*>& own,
                std::vector<FileLock>& taken) {
  FileLock lock;
  const int result = lock_file(name, kind, false, lock, own);
  if (result == LOCK_TAKEN) taken.push_back(std::move(lock));
  return result;
}

}  // namespace

std::vector<const FileLock*> FamilyLock::own(const FamilyLock* partner) const {
  std::vector<const FileLock*> held;
  for (const FileLock& l : locks_) held.push_back(&l);
  if (partner != nullptr && partner != this)
    for (const FileLock& l : partner->locks_) held.push_back(&l);
  return held;
}

int FamilyLock::lock(std::string_view data_name, LockKind kind, const FamilyLock* partner) {
  const std::string data(trimmed_field(data_name));
  const std::string work = family_name(data, ".T00");
  const std::vector<const FileLock*> mine = own(partner);
  for (int attempt = 0; attempt < FAMILY_LOCK_TRIES; ++attempt) {
    std::vector<FileLock> taken;
    taken.reserve(2);  // with_data points into it while the second is added
    const int data_result = lock_member(data, kind, mine, taken);
    if (data_result == LOCK_IN_USE || data_result < 0) return data_result;
    // A data file named NAME.T00 is its own work data file: not refused twice.
    std::vector<const FileLock*> with_data = mine;
    for (const FileLock& l : taken) with_data.push_back(&l);
    const int work_result = lock_member(work, kind, with_data, taken);
    if (work_result == LOCK_IN_USE || work_result < 0) return work_result;
    // A run making a new family renames NAME.T00 to NAME.DAT: when that
    // happened between the two looks, neither lock was on it.
    if (data_result == LOCK_NO_FILE && file_exists(data) != -1) continue;
    locks_ = std::move(taken);
    return LOCK_TAKEN;
  }
  return LOCK_IN_USE;
}

int FamilyLock::lock_new_file(std::string_view name, LockKind kind, const FamilyLock* partner) {
  FileLock lock;
  const int result = lock_file(std::string(trimmed_field(name)), kind, true, lock, own(partner));
  if (result == LOCK_TAKEN) locks_.push_back(std::move(lock));
  return result == LOCK_NO_FILE ? -1 : result;
}

std::string family_in_use_message(std::string_view data_name) {
  return std::string(trimmed_field(data_name)) + std::string(MSG_IN_USE);
}

}  // namespace tvor
