#include "datafile/family/family_leftovers.h"

#include <algorithm>

#include "datafile/family/family_extensions.h"
#include "datafile/family/family_replacement.h"
#include "datafile/format/data_file_open.h"
#include "datafile/keys/key_walk.h"
#include "runtime/dos/file_services.h"
#include "runtime/text/text_ops.h"

namespace tvor {
namespace {

// Key numbers go up to what the header's one-byte key count holds.
constexpr unsigned KEY_NUMBER_MAX = 255;

// The number of the key whose file (or work file, with the letter of its
// kind first) bears the extension `ext`; 0 when none does.
unsigned key_number_of_extension(const std::string& ext, char letter) {
  for (unsigned n = 1; n <= KEY_NUMBER_MAX; ++n) {
    std::string key_ext = key_file_extension(n);
    key_ext[0] = letter;
    if (key_ext == ext) return n;
  }
  return 0;
}

bool is_key_file_extension(const std::string& ext) {
  return key_number_of_extension(ext, 'K') != 0;
}

// A name in its full upper-case DOS form ("C:\CUST.T00").
std::string full_name(const std::string& name) {
  std::string copy = name;
  std::string full;
  return full_path(copy, full) == 0 ? full : copy;
}

}  // namespace

std::vector<std::string> family_members_left(std::string_view data_name,
                                             const std::vector<KeyDescriptor>& keys,
                                             bool has_memo) {
  std::vector<std::string> left;
  const std::string folder = dir_part(family_name(data_name, ".DAT"));
  std::vector<std::string> written;
  for (const FileKey& key : file_keys(keys)) written.push_back(key_file_extension(key.number));
  FindRecord found;
  for (int r = find_first(family_name(data_name, ".K??"), found); r == 0; r = find_next(found)) {
    if (found.attribute & ATTR_DIRECTORY) continue;
    const std::string name = found.name;
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) continue;
    const std::string ext = name.substr(dot + 1);
    // Only the names of key files: NAME.KTP is the key build's sort file.
    if (!is_key_file_extension(ext)) continue;
    if (std::find(written.begin(), written.end(), ext) == written.end())
      left.push_back(folder + name);
  }
  std::sort(left.begin(), left.end());
  if (!has_memo && file_exists(family_name(data_name, ".MEM")) == 1)
    left.push_back(family_name(data_name, ".MEM"));
  return left;
}

std::vector<std::string> family_work_files_left(std::string_view data_name) {
  std::vector<std::string> left;
  std::string data(data_name);
  rtrim(data);
  const std::string own = full_name(data);
  auto add_if_there = [&](const std::string& name) {
    if (file_exists(name) != 1) return;
    const std::string full = full_name(name);
    if (full != own) left.push_back(full);  // a data file that bears a work name is no work file
  };
  add_if_there(family_name(data_name, ".T00"));
  add_if_there(family_name(data_name, ".M00"));
  add_if_there(sort_file_name(data_name));
  add_if_there(report_work_name(data_name));
  // Key work files share their extension's letter with the report's work
  // file ("W", or "V" beside a data file whose extension starts with W).
  const std::string report = name_part(report_work_name(data_name));
  const char letter = report[report.rfind('.') + 1];
  FindRecord found;
  for (int r = find_first(family_name(data_name, std::string(".") + letter + "??"), found); r == 0;
       r = find_next(found)) {
    if (found.attribute & ATTR_DIRECTORY) continue;
    const std::string name = found.name;
    if (key_number_of_extension(name.substr(name.rfind('.') + 1), letter) != 0)
      add_if_there(dir_part(own) + name);
  }
  std::sort(left.begin(), left.end());
  return left;
}

}  // namespace tvor
