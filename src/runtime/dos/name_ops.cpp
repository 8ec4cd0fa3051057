// Name operations: syntax checks of paths and 8.3 names, taking names apart
// and completing extensions.
#include "platform/ascii_case.h"
#include "platform/dos_namespace.h"
#include "runtime/dos/file_services.h"
#include "runtime/text/text_ops.h"

namespace tvor {
namespace {

// Where the name part of a path starts: after the last separator or ":".
size_t name_start(std::string_view path) {
  // ":" also ends the directory part, so the name part of "C:FILE" is "FILE".
  size_t p = path.find_last_of("\\/:");
  return p == std::string_view::npos ? 0 : p + 1;
}

// A name part that is only dots ("." or "..") names a directory, not a file.
bool has_file_name(std::string_view name) {
  // For example "" and ".." give false, while "A." gives true.
  return !name.empty() && name.find_first_not_of('.') != std::string_view::npos;
}

}  // namespace

int valid_name(std::string_view component) {
  size_t i = 0, dots = 0, before = 0, after = 0;
  for (; i < component.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(component[i]);
    if (c == ' ' || c == 0) break;
    if (c == '.') {
      if (++dots > 1) return 0;
      continue;
    }
    if (!is_dos_name_char(c)) return 0;
    (dots == 0 ? before : after)++;
  }
  for (; i < component.size() && component[i] != '\0'; ++i)
    if (component[i] != ' ') return 0;
  // The name needs 1 to 8 characters before the dot and at most 3 after it. So ".TXT" fails and
  // "A." passes.
  return (before >= 1 && before <= 8 && after <= 3) ? 1 : 0;
}

int valid_path(std::string_view path) {
  path = path.substr(0, path.find('\0'));
  std::string copy(path);
  size_t lead = copy.find_first_not_of(' ');
  copy.erase(0, lead == std::string::npos ? copy.size() : lead);
  upper_ascii_in_place(copy);
  std::string_view rest = copy;
  // The drive letter is checked after upper-casing. A bare "C:" leaves nothing and fails below.
  if (rest.size() >= 2 && rest[1] == ':') {
    if (rest[0] < 'A' || rest[0] > 'Z') return 0;
    rest.remove_prefix(2);
  }
  if (rest.empty()) return 0;
  size_t p = 0;
  if (is_path_separator(rest[0])) p = 1;  // the empty first part of an absolute path
  std::string_view last;
  for (;;) {
    size_t e = rest.find_first_of("\\/", p);
    std::string_view comp = rest.substr(p, e == std::string_view::npos ? std::string_view::npos : e - p);
    // An empty component rejects doubled separators and a trailing one, as in "C:\DIR\".
    if (comp.empty()) return 0;
    if (comp != "." && comp != ".." && valid_name(comp) == 0) return 0;
    last = comp;
    if (e == std::string_view::npos) break;
    p = e + 1;
  }
  // A path ending in "." or ".." names a directory, not a file.
  return (last == "." || last == "..") ? 0 : 1;
}

std::string name_part(std::string_view path) {
  path = trimmed_field(path);
  return std::string(path.substr(name_start(path)));
}

std::string dir_part(std::string_view path) {
  path = trimmed_field(path);
  return std::string(path.substr(0, name_start(path)));
}

void default_ext(std::string& name, std::string_view ext) {
  // The width on entry is kept so that pad_blanks can pad a shorter result back to it.
  size_t length = name.size();
  std::string_view t = trimmed_field(name);
  std::string_view file = t.substr(name_start(t));
  // Any dot in the name part counts as an extension, so "A." stays unchanged.
  if (!has_file_name(file) || file.find('.') != std::string_view::npos) return;
  std::string result(t);
  // "TXT" and ".TXT" both give "NAME.TXT".
  if (ext.empty() || ext[0] != '.') result += '.';
  result += ext;
  name = result;
  pad_blanks(name, length);
}

void force_ext(std::string& name, std::string_view ext) {
  size_t length = name.size();
  std::string_view t = trimmed_field(name);
  size_t start = name_start(t);
  std::string_view file = t.substr(start);
  if (!has_file_name(file)) return;
  size_t dot = file.find('.');
  // The name is cut at the first dot of its name part. For example "DIR\A.B.C" with "X" becomes
  // "DIR\A.X".
  std::string result(t.substr(0, start + (dot == std::string_view::npos ? file.size() : dot)));
  if (ext.empty() || ext[0] != '.') result += '.';
  result += ext;
  name = result;
  pad_blanks(name, length);
}

}  // namespace tvor
