// datafile/family: The family as a whole: its members' names, leftovers, locks,
// and putting a new family in place through the rename journal; keeping an
// old family in a backup folder and putting it back.
//
// Putting a new data file family in place together, so that the data file,
// its memo file, its key files and its duplicate report are always all the
// old ones or all the new ones.
//
// The new family is written beside the old one under work names, all with
// the data file's own stem: the data file as NAME.T00 and the memo file as
// NAME.M00 when they replace existing files, key n as NAME.Wnn (n in two
// base-36 digits, as in NAME.Knn), the report as NAME.WBL, and the rename
// journal (datafile/family/rename_journal.h) as NAME.WRJ. The letter is V in place
// of W when the data file's own extension begins with W, so no work name is
// ever the name of a family member, and none is another's.
//
// Once every work file is complete and flushed, the journal is written and
// flushed; then each work file is renamed over its final name, the folder is
// flushed and the journal deleted. A stop before the journal is whole leaves
// the old family untouched; a stop after it is completed by
// finish_family_replacement the next time the file is opened or converted.
// Its check only shows the journal was written to its end, and anybody can
// write one that passes: so recovery renames nothing but this family's own
// work files over their own final names, and refuses any other journal
// whole, leaving every file as it is.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "datafile/family/rename_journal.h"

namespace tvor {

// The work name of key file n of the data file `data_name` (its final name).
std::string key_work_name(std::string_view data_name, unsigned key_number);
// The work name of the duplicate report of `data_name`.
std::string report_work_name(std::string_view data_name);
// The rename journal of `data_name`.
std::string rename_journal_name(std::string_view data_name);

// Every rename is done, but a flush of the folder (or the journal's deletion)
// failed afterwards: the new family is in place; a journal left behind only
// redoes renames already done at the next opening.
constexpr int FAMILY_IN_PLACE_UNFLUSHED = 1;

// What a journal asks of its family, spelt as the family's own names.
struct FamilyPlacement {
  std::vector<FamilyRename> renames;  // file names, in the folder of the data file
  std::vector<std::string> removals;  // file names deleted after the renames
};

// Puts the work files in place of their final names (both as full DOS
// names, every one in the folder of `data_name`), in order, through the
// journal. The work files must be complete and flushed. 0 when all are in
// place and the folder is flushed; FAMILY_IN_PLACE_UNFLUSHED. -1 when the
// journal could not be written (nothing was renamed, the journal is gone) or
// a rename failed twice (the journal stays for finish_family_replacement).
int put_family_in_place(std::string_view data_name, const std::vector<FamilyRename>& renames);

// What finish_family_replacement did.
constexpr int FAMILY_REPLACEMENT_DONE = 0;     // nothing waited, or the family is in place
constexpr int FAMILY_REPLACEMENT_FAILED = -1;  // the journal stays: a read, rename or delete failed
constexpr int FAMILY_JOURNAL_DAMAGED = -2;     // refused whole: nothing renamed or deleted

// Completes a placement that stopped: when the journal of `data_name` is
// whole and fits its family (journal_fits_family), renames every work file
// it names that still exists over its final name, flushes the folder and
// deletes the journal; a journal cut short (nothing had been renamed) is
// deleted. A whole journal that does not fit is left as it is and nothing is
// touched: FAMILY_JOURNAL_DAMAGED. FAMILY_IN_PLACE_UNFLUSHED when every rename
// is done but a flush or the journal's deletion failed afterwards.
int finish_family_replacement(std::string_view data_name);

// True when `data_name` has a rename journal waiting.
bool family_replacement_pending(std::string_view data_name);

// The journal of `data_name` as a look finds it, acting on nothing.
enum class JournalState {
  none,        // no journal
  waiting,     // whole and fitting: a run or an opening finishes the replacement
  cut_short,   // not whole: written by a stop before any rename; a run deletes it
  unreadable,  // there, but it cannot be read
  damaged,     // whole, but it does not fit the family: a run leaves it as it is
  // One family of a set whose program journal is not there: the set was
  // never committed and the old family stands; an opening deletes the new
  // family's work files (datafile/family/family_set.h).
  uncommitted,
};
JournalState inspect_family_replacement(std::string_view data_name);

// True when a journal's renames (file names as it holds them) are exactly
// renames a replacement of `data_name` makes: each work name is one the final
// stage gives this family (NAME.T00, NAME.M00, key_work_name,
// report_work_name for the stem of `data_name`; no folder, drive or
// separator) going to the final name of the same member in the same folder
// (the data file's own name, NAME.MEM, NAME.Knn of the same n, NAME.BLD),
// never to itself, and no name twice. Names compare as DOS names, whatever
// their case. On true `in_place` holds the same renames spelt as the
// family's own names (in the case of `data_name`), for the renames to use.
bool journal_fits_family(std::string_view data_name, const std::vector<FamilyRename>& renames,
                         std::vector<FamilyRename>& in_place);

// The same for a whole journal: its renames as above, and its removals each
// a member the family may lose (NAME.MEM, NAME.Knn, NAME.BLD of its stem, in
// its folder; never the data file, never a rename's final name, none twice).
bool journal_fits_family(std::string_view data_name, const RenameJournal& journal,
                         FamilyPlacement& in_place);

// ---- the steps a placement is made of (also for a set of families) ----

// Renames each work file still there over its final name (a failed pass
// tried once more), then deletes each removal still there. 0 or -1.
int place_family_members(std::string_view data_name, const FamilyPlacement& placement);

// Flushes the folder, deletes the journal `journal_name` and flushes the
// folder again: 0, or FAMILY_IN_PLACE_UNFLUSHED (the journal may stay, and
// only redoes what is done).
int retire_journal(const std::string& journal_name);

// Reads a whole journal file (at most 64 KiB of it); false when it is not
// there or cannot be read.
bool read_journal_file(const std::string& name, std::vector<uint8_t>& bytes);

// Creates `name` with `bytes`, flushes it and (unless the caller flushes it
// later, with others) its folder: 0 or -1.
int write_journal_file(const std::string& name, const std::vector<uint8_t>& bytes,
                       bool flush_its_folder = true);

}  // namespace tvor
