/*
 * Names the members of a data file family, and says which member, if any, owns the extension of a
 * given name. family_name builds a sibling name by swapping the extension, and sort_file_name
 * applies it with ".KTP". family_member_of_extension upper-cases a name's extension and compares
 * it first with the fixed member extensions, then with two-digit base-36 key numbers after K or W.
 * family_extension_refusal turns a non-empty answer into the sentence a caller reports.
 */
#include "datafile/family/family_extensions.h"

#include "platform/ascii_case.h"
#include "runtime/dos/file_services.h"
#include "runtime/text/text_ops.h"

namespace tvor {

std::string family_name(std::string_view name, std::string_view extension) {
  std::string result = trimmed(name);
  force_ext(result, extension);
  rtrim(result);
  return result;
}

std::string sort_file_name(std::string_view data_name) {
  return family_name(data_name, ".KTP");
}
namespace {

int base36_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return -1;
}

// The extension of the file name part, upper-cased, without its dot.
std::string extension_of(std::string_view name) {
  std::string text(name);
  rtrim(text);
  const std::string file = name_part(text);
  const size_t dot = file.rfind('.');
  // A name with no dot gives an empty extension, which matches no member.
  if (dot == std::string::npos) return "";
  std::string ext = file.substr(dot + 1);
  for (char& c : ext) c = upper_ascii(c);
  return ext;
}

// The key number of two base-36 digits; -1 when they are not.
int key_number(const std::string& ext) {
  // Example: "K0A" gives 0*36 + 10 = 10, and "KZZ" gives 35*36 + 35 = 1295.
  if (ext.size() != 3) return -1;
  const int high = base36_digit(ext[1]);
  const int low = base36_digit(ext[2]);
  if (high < 0 || low < 0) return -1;
  return high * 36 + low;
}

}  // namespace

std::string family_member_of_extension(std::string_view name) {
  const std::string ext = extension_of(name);
  // The fixed extensions have to be tested before key_number. "KTP" would decode as 29*36 + 25 =
  // 1069 and "WBL" as 11*36 + 21 = 417, so they would otherwise come out as key files.
  if (ext == "MEM") return "the memo file";
  if (ext == "T00") return "the work data file";
  if (ext == "M00") return "the work memo file";
  if (ext == "KTP") return "the sort file";
  if (ext == "BLD") return "the duplicate report";
  if (ext == "LOG") return "the log file";
  if (ext == "WBL") return "the work duplicate report";
  if (ext == "WRJ") return "the rename journal";
  if (ext == "WPJ") return "the program journal of a set of files";
  const int number = key_number(ext);
  // Because of the "number > 0" test, "K00" and "W00" give key number 0 and are not reported as
  // members.
  if (number > 0 && ext[0] == 'K') return "key file " + std::to_string(number);
  if (number > 0 && ext[0] == 'W') return "the work file of key file " + std::to_string(number);
  return "";
}

std::string family_extension_refusal(std::string_view name) {
  const std::string member = family_member_of_extension(name);
  // An empty member description means the data file may use this extension, so no refusal text is
  // made.
  if (member.empty()) return "";
  std::string text(name);
  rtrim(text);
  return text + ": ." + extension_of(name) + " is the extension of " + member +
         "; a data file cannot use it";
}

}  // namespace tvor
