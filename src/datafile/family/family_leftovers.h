// Members of a data file's family that its new layout no longer uses: key
// files of keys it dropped (or turned into an INDEX, which has no file) and
// the memo file of a layout without memos. A restructure leaves them where
// they are; the plan and the report name them so nobody takes them for part
// of the new family.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "datafile/format/data_file_format.h"

namespace tvor {

// The DOS names (in the folder of `data_name`, in name order) of existing
// NAME.Knn files that no KEY of `keys` writes, and NAME.MEM when `has_memo`
// is false.
std::vector<std::string> family_members_left(std::string_view data_name,
                                             const std::vector<KeyDescriptor>& keys,
                                             bool has_memo);

// The DOS names (in name order) of the work files of `data_name`'s family
// that exist: the work data and memo files (NAME.T00, NAME.M00), key work
// files, the report's work file and the sort file (NAME.KTP). A finished run
// leaves none; a failed one deletes what it can, a stopped one cannot. The
// rename journal is not among them: it is reported as a replacement waiting.
std::vector<std::string> family_work_files_left(std::string_view data_name);

}  // namespace tvor
