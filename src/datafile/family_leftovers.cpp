/*
 * Lists the files of a data file's family that a new family would not have. These are key files
 * found on disk whose extension is not one the given keys write, followed by the memo file when
 * the new family has none.
 */
#include "datafile/family_leftovers.h"

#include <algorithm>

#include "datafile/data_file_open.h"
#include "runtime/file_services.h"

namespace tvor {

std::vector<std::string> family_members_left(std::string_view data_name,
                                             const std::vector<KeyDescriptor>& keys,
                                             bool has_memo) {
  std::vector<std::string> left;
  const std::string folder = dir_part(family_name(data_name, ".DAT"));
  std::vector<std::string> written;
  for (size_t k = 0; k < keys.size(); ++k)
    if ((keys[k].key_flags & KEY_KIND_MASK) == 0)
      written.push_back(key_file_extension(static_cast<unsigned>(k + 1)));
  FindRecord found;
  for (int r = find_first(family_name(data_name, ".K??"), found); r == 0; r = find_next(found)) {
    if (found.attribute & ATTR_DIRECTORY) continue;
    const std::string name = found.name;
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) continue;
    const std::string ext = name.substr(dot + 1);
    if (std::find(written.begin(), written.end(), ext) == written.end())
      left.push_back(folder + name);
  }
  // The list is sorted before the memo file is added, so the memo file, when listed, always comes
  // last.
  std::sort(left.begin(), left.end());
  if (!has_memo && file_exists(family_name(data_name, ".MEM")) == 1)
    left.push_back(family_name(data_name, ".MEM"));
  return left;
}

}  // namespace tvor
