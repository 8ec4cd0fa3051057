// The extensions a data file family gives its members. A data file named
// with one of them would be overwritten by its own family: CUST.K01 by the
// first key file, CUST.MEM by the memo file, CUST.T00 by the work data file.
//
//   extension        member
//   .MEM             memo file
//   .Knn             key file nn (two base-36 digits)
//   .T00 .M00        work data file, work memo file
//   .Wnn .WBL .WRJ   key work file nn, report work file, rename journal
//   .WPJ             program journal of a set of families put in place as one
//   .KTP             sort file of the key build
//   .BLD             duplicate report
//   .LOG             log file of a transaction (its presence refuses the file)
#pragma once

#include <string>
#include <string_view>

namespace tvor {

// The name of a family member: `name` (its trailing blanks cut) with its
// extension replaced by `extension` (".MEM", ".K01", ".LOG" ...).
std::string family_name(std::string_view name, std::string_view extension);

// The sort file a key build spills to: the data file's name with ".KTP".
std::string sort_file_name(std::string_view data_name);

// What member of a family uses the extension of `name` ("key file 1", "the
// memo file"); empty when a data file may bear it.
std::string family_member_of_extension(std::string_view name);

// "C:\CUST.K01: .K01 is the extension of key file 1; a data file cannot use
// it" for a name family_member_of_extension refuses; empty otherwise.
std::string family_extension_refusal(std::string_view name);

}  // namespace tvor
