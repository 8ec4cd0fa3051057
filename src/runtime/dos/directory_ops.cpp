// Drive and directory operations, full paths, existence, the program's PATH
// search and environment text.
#include "platform/ascii_case.h"
#include "platform/host_env.h"
#include "platform/host_io.h"
#include "runtime/dos/file_services.h"
#include "runtime/dos/file_services_internal.h"
#include "runtime/text/text_ops.h"

namespace tvor {
namespace {

// Joins components with backslashes, none leading or trailing: {"A", "B"} gives "A\B", an empty
// list gives "".
std::string join_dir(const std::vector<std::string>& components) {
  std::string out;
  for (size_t i = 0; i < components.size(); ++i) {
    if (i > 0) out += '\\';
    out += components[i];
  }
  return out;
}

}  // namespace

// Any failure of set_current_drive is reported as DOS_INVALID_DRIVE, whatever it returned.
int select_drive(char letter) {
  set_last_dos_error(0);
  if (set_current_drive(letter) != DOS_OK) {
    set_last_dos_error(DOS_INVALID_DRIVE);
    return -1;
  }
  return 0;
}

// Trims trailing blanks from the caller's string itself; an all-blank path is "path not found".
int change_dir(std::string& path) {
  set_last_dos_error(0);
  rtrim(path);
  if (path.empty()) {
    set_last_dos_error(DOS_PATH_NOT_FOUND);
    return -1;
  }
  DosPath dp;
  int r = parse_dos_path(path, dp);
  std::string host;
  if (r == DOS_OK) r = resolve_dos_path(dp, ResolveMode::directory, host);
  if (r != DOS_OK) {
    // A directory was asked for, so "file not found" is reported as "path not found".
    set_last_dos_error(r == DOS_FILE_NOT_FOUND ? DOS_PATH_NOT_FOUND : r);
    return -1;
  }
  // The directory is stored for the parsed drive first; the current drive changes only when the
  // text starts with an explicit "X:".
  set_drive_current_dir(dp.drive, join_dir(dp.components));
  if (path.size() >= 2 && path[1] == ':' && set_current_drive(dp.drive) != DOS_OK) {
    set_last_dos_error(DOS_INVALID_DRIVE);
    return -1;
  }
  return 0;
}

int get_dir(char drive, std::string& out) {
  set_last_dos_error(0);
  // Drive 0 means the current drive; a letter with no host folder is an invalid drive.
  char letter = drive == 0 ? current_drive() : drive;
  if (drive_folder(letter).empty()) {
    set_last_dos_error(DOS_INVALID_DRIVE);
    return -1;
  }
  out = drive_current_dir(letter);
  return 0;
}

int full_path(std::string& name, std::string& out) {
  set_last_dos_error(0);
  // Moved left and upper-cased in the caller's buffer, its length kept.
  size_t length = name.size();
  size_t lead = name.find_first_not_of(' ');
  name.erase(0, lead == std::string::npos ? name.size() : lead);
  name.resize(length, ' ');
  upper_ascii_in_place(name);

  // Only the text before any NUL, with trailing blanks cut, is resolved.
  std::string work = name.substr(0, name.find('\0'));
  rtrim(work);
  // "C:\A\.." gains a backslash so it parses as a directory; "C:\A\." or "C:." loses its final
  // dot.
  if (work.size() >= 2 && work.compare(work.size() - 2, 2, "..") == 0) {
    work += '\\';
  } else if (work.size() >= 2 && work.back() == '.' &&
             (is_path_separator(work[work.size() - 2]) || work[work.size() - 2] == ':')) {
    work.pop_back();
  }

  DosPath dp;
  int r = parse_dos_path(work, dp);
  std::string host;
  std::string answer;
  if (r == DOS_OK) {
    // An empty name or a bare "X:" stands for that drive's current directory and is not resolved.
    bool bare_drive = work.empty() || (work.size() == 2 && work[1] == ':');
    if (bare_drive || resolve_dos_path(dp, ResolveMode::directory, host) == DOS_OK) {
      answer = dos_path_text(dp.drive, dp.components);
      if (answer.back() != '\\') answer += '\\';
    } else if (dp.trailing_separator || dp.components.empty()) {
      r = DOS_PATH_NOT_FOUND;
    } else {
      // Otherwise the last component is a file that need not exist; only its folder must resolve:
      // "C:\A\NEW.TXT" with C:\A present gives "C:\A\NEW.TXT".
      std::string file = dp.components.back();
      dp.components.pop_back();
      r = resolve_dos_path(dp, ResolveMode::directory, host);
      if (r == DOS_OK) {
        answer = dos_path_text(dp.drive, dp.components);
        if (answer.back() != '\\') answer += '\\';
        answer += file;
      }
    }
  }
  if (r != DOS_OK) {
    set_last_dos_error(r == DOS_FILE_NOT_FOUND ? DOS_PATH_NOT_FOUND : r);
    // On failure `out` still receives the cleaned-up text.
    out = work;
    return -1;
  }
  out = answer;
  return 0;
}

// Returns 1 for a file, 0 for a directory, and -1 for an invalid or missing name.
int file_exists(std::string_view name) {
  set_last_dos_error(0);
  if (valid_path(name) == 0) return -1;
  std::string host;
  if (resolve_for_services(name, ResolveMode::existing, host, nullptr, nullptr) != DOS_OK) return -1;
  HostStat st;
  int r = host_io().stat(host, st);
  if (r < 0) {
    set_last_dos_error(dos_error_from_errno(-r));
    return -1;
  }
  return st.is_dir ? 0 : 1;
}

// Tries the name as given, then its bare name part in the current directory, then that part in
// each ';'-separated element of the first 500 characters of the list.
FileHandle find_on_path(std::string_view path_list, std::string_view name, int mode, std::string& found) {
  found.clear();
  std::string list(path_list.substr(0, 500));
  std::string given(name.substr(0, name.find('\0')));
  rtrim(given);
  FileHandle h = open_file(given, mode);
  if (h != NO_FILE) {
    found = given;
    return h;
  }
  std::string file = name_part(given);
  rtrim(file);
  if (file.empty()) return NO_FILE;
  if (file != given) {
    h = open_file(file, mode);
    if (h != NO_FILE) {
      found = file;
      return h;
    }
  }
  size_t pos = 0;
  while (pos < list.size()) {
    size_t end = list.find(';', pos);
    if (end == std::string::npos) end = list.size();
    std::string element = list.substr(pos, end - pos);
    pos = end + 1;
    rtrim(element);
    if (element.empty()) continue;
    // "C:\BIN" and "X.EXE" give "C:\BIN\X.EXE".
    if (!is_path_separator(element.back())) element += '\\';
    element += file;
    h = open_file(element, mode);
    if (h != NO_FILE) {
      found = element;
      return h;
    }
  }
  return NO_FILE;
}

// `size` counts a terminator: at most size-1 characters are kept. PATH comes from the program's
// own setting, not from the host environment.
int get_env_text(const char* variable, std::string& out, size_t size) {
  if (size == 0) return -1;
  std::optional<std::string> value;
  if (std::string_view(variable) == "PATH")
    value = program_path_setting();
  else
    value = host_env(variable);
  if (!value) {
    out.clear();
    return -1;
  }
  std::string v = value->substr(0, size - 1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\n' || v.back() == '\r' ||
                        v.back() == '\b'))
    v.pop_back();
  out = v;
  return 0;
}

}  // namespace tvor
