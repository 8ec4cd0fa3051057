// Putting a new data file family in place together, so that the data file,
// its memo file, its key files and its duplicate report are always all the
// old ones or all the new ones.
//
// The new family is written beside the old one under work names, all with
// the data file's own stem: the data file as NAME.T00 and the memo file as
// NAME.M00 when they replace existing files, key n as NAME.Wnn (n in two
// base-36 digits, as in NAME.Knn), the report as NAME.WBL, and the rename
// journal (datafile/rename_journal.h) as NAME.WRJ. The letter is V in place
// of W when the data file's own extension begins with W, so no work name is
// ever the name of a family member, and none is another's.
//
// Once every work file is complete and flushed, the journal is written and
// flushed; then each work file is renamed over its final name, the folder is
// flushed and the journal deleted. A stop before the journal is whole leaves
// the old family untouched; a stop after it is completed by
// finish_family_replacement the next time the file is opened or converted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "datafile/rename_journal.h"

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

// Puts the work files in place of their final names (both as full DOS
// names, every one in the folder of `data_name`), in order, through the
// journal. The work files must be complete and flushed. 0 when all are in
// place and the folder is flushed; FAMILY_IN_PLACE_UNFLUSHED. -1 when the
// journal could not be written (nothing was renamed, the journal is gone) or
// a rename failed twice (the journal stays for finish_family_replacement).
int put_family_in_place(std::string_view data_name, const std::vector<FamilyRename>& renames);

// Completes a placement that stopped: when the journal of `data_name` is
// whole, renames every work file it names that still exists over its final
// name, flushes the folder and deletes the journal; a journal cut short
// (nothing had been renamed) is deleted. 0 (nothing to do, or done),
// FAMILY_IN_PLACE_UNFLUSHED, or -1 (the journal stays).
int finish_family_replacement(std::string_view data_name);

// True when `data_name` has a rename journal waiting.
bool family_replacement_pending(std::string_view data_name);

}  // namespace tvor
