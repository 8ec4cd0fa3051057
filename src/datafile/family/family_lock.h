// Host locks on a data file family: one run at a time changes a family, and
// a plan never reads one that a run is changing.
//
// A run holds an exclusive lock, a plan a shared one, from the moment a step
// takes the family on (the input in step 3, the output in step 4, a new data
// file as it is created) until the pass's clean-up, after the last rename and
// key file; another run or plan meeting the family in that time refuses at
// once and writes nothing. The locks are host locks (runtime/dos/file_lock.h):
// they die with the process and leave no file behind.
//
// What is locked is the inode the data file's name names, and that of its
// work data file NAME.T00 when there is one. A run writes its new data file
// as NAME.T00 (locked as it is made) and renames it over NAME.DAT at the end,
// so whichever of the two inodes bears the name NAME.DAT at any moment, the
// run that may still change the family holds it. That is also why a family
// left halfway through its replacement (a rename journal) is completed only
// with both locked: a run still renaming holds one of them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/dos/file_lock.h"

namespace tvor {

class FamilyLock {
 public:
  // Locks the family of the data file `data_name` (a DOS name): the data
  // file and NAME.T00, each when it is there. A file this lock or `partner`
  // holds already is shared, never refused; what was held before goes once
  // the new locks are taken. LOCK_TAKEN (also when neither file is there),
  // LOCK_IN_USE, or -1 when a file could not be opened to be locked (the
  // `last DOS error` says why).
  int lock(std::string_view data_name, LockKind kind, const FamilyLock* partner = nullptr);
  // Locks the data file `name` that is about to be written, making it empty
  // when it is not there and never truncating it (the caller does, once it is
  // held). Added to what is held. LOCK_TAKEN, LOCK_IN_USE or -1.
  int lock_new_file(std::string_view name, LockKind kind, const FamilyLock* partner = nullptr);
  void release() { locks_.clear(); }
  bool held() const { return !locks_.empty(); }

 private:
  std::vector<const FileLock*> own(const FamilyLock* partner) const;
  std::vector<FileLock> locks_;
};

// The message for a family another run or plan holds:
// "C:\CUST.DAT is in use by another tvor run".
std::string family_in_use_message(std::string_view data_name);

}  // namespace tvor
