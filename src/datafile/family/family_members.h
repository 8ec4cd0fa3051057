// The members of a data file's family as they stand on disk, and the work
// name each one is written under when a new family (or a kept old one) is
// put in its place: the data file as NAME.T00, NAME.MEM as NAME.M00, key
// file n (NAME.Knn) as key_work_name, NAME.BLD as report_work_name
// (datafile/family/family_replacement.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tvor {

// The full DOS names (in the folder of `data_name`, in name order, the data
// file first) of the members that exist: the data file, NAME.MEM, every
// NAME.Knn of a key number 1 to 255, NAME.BLD. Work files are no members.
std::vector<std::string> family_members_present(std::string_view data_name);

// The work name (full DOS name) of the member whose file name is `member`
// ("CUST.K01", any case) in the family of `data_name`; empty when `member`
// is no member of that family.
std::string member_work_name(std::string_view data_name, std::string_view member);

}  // namespace tvor
