// Putting several data file families in place as one: after any stop, every
// family of the set is the old one or every family is the new one, once one
// of them is opened again (or the run repeated).
//
// Each family keeps its own rename journal (datafile/family/rename_journal.h,
// version 2), which names the program journal of the set and the set's id
// (datafile/family/program_journal.h). The order on disk:
//   1. every family's work files are complete and flushed (the caller's part);
//   2. every family's journal is written and flushed;
//   3. the program journal is written and flushed: the set is committed;
//   4. each family's work files are renamed over their final names, and the
//      members it no longer has are deleted;
//   5. the families' journals are deleted, then the program journal.
// Recovery (finish_family_replacement, when any member is opened for a
// change) reads the member's journal: with the program journal whole and of
// the same set, the member rolls forward, and so does every other member the
// program journal lists; without it, the set was never committed, nothing
// was renamed, and the member's work files are deleted: the old family
// stays. A member's journal is checked against its own family as a single
// family's is, so recovery still renames nothing but a family's own work
// files over its own final names, and deletes nothing but its own members.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "datafile/family/family_replacement.h"
#include "datafile/family/rename_journal.h"

namespace tvor {

// One family of a set.
struct FamilyCut {
  std::string data_name;              // full DOS name of the data file
  std::vector<FamilyRename> renames;  // work -> final, in its folder
  std::vector<std::string> removals;  // final names (file names) to delete
                                      // after the renames: members the new
                                      // family no longer has
};

// Puts every family of `set` in place as one: all old or all new after any
// stop. `program_journal` is the DOS name of the set's program journal (see
// program_journal_name); it may be empty for a set of one family, which is
// then put in place through its own journal alone. The work files must be
// complete and flushed. 0; FAMILY_IN_PLACE_UNFLUSHED (every family is in
// place, but a flush or a journal's deletion failed afterwards: the journals
// left only redo what is done); or -1: nothing changed, and every work file
// is left for the caller to delete (no journal of the set is left), or the
// set was committed but a rename failed midway, and the journals stay for
// recovery (family_replacement_pending tells which families; their work
// files are no longer the caller's to delete).
int put_family_set_in_place(const std::vector<FamilyCut>& set, std::string_view program_journal);

// The program journal of a set whose first family is `data_name`: NAME.WPJ
// (NAME.VPJ when the data file's extension begins with W) in its folder.
// The family's lock guards it as it guards the family's other work files.
std::string program_journal_name(std::string_view data_name);

// Recovery of a family whose journal belongs to a set (`journal` decoded and
// `in_place` checked against the family by finish_family_replacement): rolls
// the set forward when its program journal is whole, or this family back
// when it is not. FAMILY_REPLACEMENT_DONE, FAMILY_IN_PLACE_UNFLUSHED or
// FAMILY_REPLACEMENT_FAILED.
int finish_set_member(std::string_view data_name, const RenameJournal& journal,
                      const FamilyPlacement& in_place);

// A program journal beside `data_name` (program_journal_name) that no
// family's journal needs any more is deleted: one cut short (its set was
// never committed), or one no listed family still has a journal of. A stop
// between the last family's journal and the program journal's own deletion
// leaves such a one. Called with the family locked, as it is opened.
void clear_stale_program_journal(std::string_view data_name);

// Whether the program journal `journal` names commits its set: it is there,
// whole, and carries the same set id. Looked for at its host path, and by
// its file name in the folder of `data_name` (a folder moved with its files).
enum class SetCommit { committed, not_committed, unreadable };
SetCommit set_commit_state(std::string_view data_name, const RenameJournal& journal);

}  // namespace tvor
