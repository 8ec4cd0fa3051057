/*
 * Lists the members of a family that are on disk and maps each member to the work name it is
 * written under. member_work_name doubles as the membership test: a file counts as a member only
 * when it has a work name. family_members_present uses it to filter a "NAME.*" search. It sorts
 * the result and puts the data file first.
 */
#include "datafile/family/family_members.h"

#include <algorithm>

#include "datafile/family/family_extensions.h"
#include "datafile/family/family_replacement.h"
#include "datafile/format/data_file_format.h"
#include "platform/ascii_case.h"
#include "runtime/dos/file_services.h"
#include "runtime/text/text_ops.h"

namespace tvor {
namespace {

constexpr unsigned KEY_NUMBER_MAX = 255;  // the header's key count is one byte

// The upper-cased file-name part of the trimmed name, so names are compared without regard to
// folder or case.
std::string upper_name(std::string_view name) {
  return upper_ascii(name_part(trimmed(name)));
}

// The number of the key file `ext` ("K0A") names, 1 to 255; 0 for none.
unsigned key_number_of(const std::string& ext) {
  // A linear search over the 255 key extensions. A name such as "KTP" that matches none gives 0.
  for (unsigned n = 1; n <= KEY_NUMBER_MAX; ++n)
    if (key_file_extension(n) == ext) return n;
  return 0;
}

}  // namespace

std::string member_work_name(std::string_view data_name, std::string_view member) {
  const std::string data = trimmed(data_name);
  const std::string name = upper_name(member);
  // The data file's own name maps to NAME.T00, whatever its extension is.
  if (name == upper_name(data)) return family_name(data, ".T00");
  // Another stem is another family's file.
  const std::string stem = upper_name(family_name(data, ".X"));
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || name.substr(0, dot + 1) != stem.substr(0, stem.size() - 1))
    return "";
  const std::string ext = name.substr(dot + 1);
  if (ext == "MEM") return family_name(data, ".M00");
  if (ext == "BLD") return report_work_name(data);
  // "KTP" passes the K test, but key_number_of gives 0, so the sort file gets an empty work name
  // and is not a member.
  if (ext.size() == 3 && ext[0] == 'K') {
    const unsigned n = key_number_of(ext);
    if (n != 0) return key_work_name(data, n);
  }
  return "";
}

std::vector<std::string> family_members_present(std::string_view data_name) {
  const std::string data = trimmed(data_name);
  const std::string folder = dir_part(data);
  const std::string own = upper_name(data);
  std::vector<std::string> members;
  bool data_there = false;
  FindRecord found;
  for (int r = find_first(family_name(data, ".*"), found); r == 0; r = find_next(found)) {
    if (found.attribute & ATTR_DIRECTORY) continue;
    const std::string name = found.name;
    if (name == own) {
      data_there = true;
    } else if (!member_work_name(data, name).empty()) {
      members.push_back(folder + name);
    }
  }
  std::sort(members.begin(), members.end());
  // A data file with no extension of its own has no "CUST.*" match.
  if (!data_there && file_exists(data) == 1) data_there = true;
  // The data file is inserted after the sort so that it always comes first, whatever its name
  // sorts as.
  if (data_there) members.insert(members.begin(), folder + own);
  return members;
}

}  // namespace tvor
