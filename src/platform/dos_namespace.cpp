// DOS names over host folders: drive table, current directories, name lookup.
#include "platform/dos_namespace.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>

#include "platform/ascii_case.h"
#include "platform/host_env.h"
#include "platform/host_io.h"

namespace tvor {
namespace {

struct Drive {
  std::string host;  // "" = no drive
  std::string cwd;   // DOS form, no leading "\"
};

// Runtime state: the drive table and the current drive.
std::array<Drive, 26> drives;
char current = 'C';
// Set by init_drive_table; once the table has been built, explicitly or by ensure_drive_table on
// first use, it is never rebuilt automatically.
bool table_ready = false;

}  // namespace

// Lower-case letters are rejected, so names are upper-cased before this test (parse_dos_path,
// list_dos_dir, dos_name_of_host_path).
bool is_dos_name_char(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '(': case ')':
    case '-': case '_': case '`': case '{': case '}': case '@':
      return true;
    default:
      return false;
  }
}

namespace {

std::string strip_trailing_slashes(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

bool folder_exists(const std::string& path) {
  HostStat st;
  return real_host_io().stat(path, st) == 0 && st.is_dir;
}

std::string executable_folder() {
  char buf[PATH_MAX];
  // readlink writes no terminating zero, so the returned length bounds the string; a failure gives
  // an empty folder.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string exe(buf, static_cast<size_t>(n));
  size_t slash = exe.rfind('/');
  // The folder without a trailing slash: "/opt/tvor/bin/tvor" gives "/opt/tvor/bin".
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

Drive* drive_of(char letter) {
  char l = upper_ascii(letter);
  // A letter outside A–Z and a drive with no host folder both give nullptr, so callers treat them
  // alike as invalid.
  if (l < 'A' || l > 'Z') return nullptr;
  Drive& d = drives[static_cast<size_t>(l - 'A')];
  return d.host.empty() ? nullptr : &d;
}

bool is_family_extension(std::string_view ext) {
  static constexpr std::string_view fixed[] = {"MEM", "T00", "M00", "KTP", "BLD", "LOG"};
  for (auto f : fixed)
    if (ext == f) return true;
  auto base36 = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); };
  // Besides the fixed extensions, K followed by two digits or capitals matches, e.g. "K01" or
  // "KZZ".
  return ext.size() == 3 && ext[0] == 'K' && base36(ext[1]) && base36(ext[2]);
}

// True only with at least one lower-case letter and no capital: "dat" and "d4t" yes, "123" and
// "Dat" no.
bool all_lower(std::string_view s) {
  bool any = false;
  for (char c : s) {
    if (c >= 'A' && c <= 'Z') return false;
    if (c >= 'a' && c <= 'z') any = true;
  }
  return any;
}

std::string lower_text_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
  return out;
}

// The host name of the visible entry `dos_name` in `folder`, or "".
std::string find_entry(const std::string& folder, const std::string& dos_name, bool& is_dir) {
  HostStat st;
  // A direct stat of the DOS spelling comes first and avoids listing the folder when the host name
  // matches exactly.
  if (host_io().stat(folder + "/" + dos_name, st) == 0) {
    is_dir = st.is_dir;
    return dos_name;
  }
  std::vector<DosDirEntry> entries;
  if (list_dos_dir(folder, entries) != 0) return {};
  // Binary search works because list_dos_dir returns entries sorted by DOS name with duplicates
  // removed.
  auto it = std::lower_bound(entries.begin(), entries.end(), dos_name,
                             [](const DosDirEntry& e, const std::string& n) { return e.dos_name < n; });
  if (it == entries.end() || it->dos_name != dos_name) return {};
  is_dir = it->is_dir;
  return it->host_name;
}

}  // namespace

int dos_error_from_errno(int host_errno) {
  switch (host_errno) {
    case 0: return DOS_OK;
    case ENOENT: return DOS_FILE_NOT_FOUND;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return DOS_PATH_NOT_FOUND;
    case EMFILE: case ENFILE: return DOS_TOO_MANY_OPEN_FILES;
    case EBADF: return DOS_INVALID_HANDLE;
    case ENOMEM: return DOS_INSUFFICIENT_MEMORY;
    case EEXIST: return DOS_FILE_EXISTS;
    case EXDEV: return 17;  // not the same device
    case EROFS: return DOS_WRITE_PROTECTED;
#ifdef ENOMEDIUM
    case ENOMEDIUM: return DOS_NOT_READY;
#endif
    case EIO: return DOS_GENERAL_FAILURE;
    case EINVAL: case ENOSYS: return 1;  // invalid function
    // Any errno not listed, including EACCES and ENOSPC, reads as access denied.
    default: return DOS_ACCESS_DENIED;  // EACCES, EPERM, EISDIR, ENOSPC, ENOTEMPTY, ...
  }
}

bool is_critical_dos_error(int dos_error) {
  return dos_error == DOS_WRITE_PROTECTED || dos_error == DOS_NOT_READY ||
         dos_error == DOS_GENERAL_FAILURE;
}

void init_drive_table(const std::string& working_folder, const std::string& data_folder_path,
                      std::string_view drives_setting) {
  for (Drive& d : drives) d = Drive{};
  // C is the working folder and Z the data folder when one was found; items in the setting are
  // applied in order afterwards and can replace either.
  drives['C' - 'A'].host = strip_trailing_slashes(working_folder);
  if (!data_folder_path.empty()) drives['Z' - 'A'].host = strip_trailing_slashes(data_folder_path);
  size_t pos = 0;
  // The <= lets the last item, after the final ';' or the whole text without one, be parsed; an
  // empty item is skipped. E.g. "D=/mnt/d; e=/srv/e/" gives D at /mnt/d and E at /srv/e.
  while (pos <= drives_setting.size()) {
    size_t end = drives_setting.find(';', pos);
    if (end == std::string_view::npos) end = drives_setting.size();
    std::string_view item = drives_setting.substr(pos, end - pos);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    if (item.size() >= 3 && item[1] == '=') {
      char l = upper_ascii(item[0]);
      std::string folder(item.substr(2));
      // Only absolute host folders are taken; any other item is skipped without a message. The
      // size check above leaves at least one folder character for front().
      if (l >= 'A' && l <= 'Z' && folder.front() == '/')
        drives[static_cast<size_t>(l - 'A')].host = strip_trailing_slashes(folder);
    }
    pos = end + 1;
  }
  // The current drive is reset to C, and every drive's current directory is empty from the reset
  // above.
  current = 'C';
  table_ready = true;
}

std::string data_folder() {
  std::string exe = executable_folder();
  if (!exe.empty()) {
    if (folder_exists(exe + "/share/tvor")) return exe + "/share/tvor";
    // The installed layout (bin/ beside share/), named without "..": a drive's
    // folder is the prefix every name on it must keep.
    const std::string parent = exe.substr(0, exe.find_last_of('/'));
    if (!parent.empty() && folder_exists(parent + "/share/tvor")) return parent + "/share/tvor";
  }
#ifdef TVOR_INSTALL_SHARE
  if (folder_exists(TVOR_INSTALL_SHARE)) return TVOR_INSTALL_SHARE;
#endif
#ifdef TVOR_BUILD_SHARE
  return TVOR_BUILD_SHARE;
#else
  return {};
#endif
}

void ensure_drive_table() {
  if (table_ready) return;
  char buf[PATH_MAX];
  // When the working folder cannot be read, the host root becomes drive C.
  std::string cwd = ::getcwd(buf, sizeof buf) != nullptr ? std::string(buf) : std::string("/");
  init_drive_table(cwd, data_folder(), host_env("TVOR_DRIVES").value_or(""));
}

void set_drive(char letter, const std::string& host_folder) {
  ensure_drive_table();
  char l = upper_ascii(letter);
  if (l < 'A' || l > 'Z') return;
  // Replaces the drive and clears its current directory; an empty host folder removes the drive,
  // since drive_of treats an empty host as absent.
  drives[static_cast<size_t>(l - 'A')] = Drive{strip_trailing_slashes(host_folder), ""};
}

std::string drive_folder(char letter) {
  ensure_drive_table();
  Drive* d = drive_of(letter);
  return d ? d->host : std::string();
}

char current_drive() {
  ensure_drive_table();
  return current;
}

int set_current_drive(char letter) {
  ensure_drive_table();
  if (drive_of(letter) == nullptr) return DOS_INVALID_DRIVE;
  current = upper_ascii(letter);
  return DOS_OK;
}

std::string drive_current_dir(char letter) {
  ensure_drive_table();
  // Letter 0 means the current drive.
  Drive* d = drive_of(letter == 0 ? current : letter);
  return d ? d->cwd : std::string();
}

void set_drive_current_dir(char letter, const std::string& dos_dir) {
  ensure_drive_table();
  if (Drive* d = drive_of(letter == 0 ? current : letter)) d->cwd = dos_dir;
}

bool is_dos_83_name(std::string_view name) {
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  // Base of 1 to 8 characters, extension of 0 to 3: "README" passes, ".PROFILE" fails for its
  // empty base.
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  // A second dot fails the name even when the extension fits in three characters, e.g. "A.B.C".
  if (ext.find('.') != std::string_view::npos) return false;
  for (char c : base)
    if (!is_dos_name_char(static_cast<unsigned char>(c))) return false;
  for (char c : ext)
    if (!is_dos_name_char(static_cast<unsigned char>(c))) return false;
  return true;
}

int parse_dos_path(std::string_view dos, DosPath& out) {
  ensure_drive_table();
  out = DosPath{};
  // Names are zero-terminated texts: a zero ends the name.
  dos = dos.substr(0, dos.find('\0'));
  while (!dos.empty() && dos.back() == ' ') dos.remove_suffix(1);
  // Upper-casing first makes drive letters and components case-blind; every component stored is
  // upper case.
  std::string text = upper_ascii(dos);
  std::string_view rest = text;
  char drive = current;
  if (rest.size() >= 2 && rest[1] == ':') {
    drive = rest[0];
    // A non-letter before ':' ("1:") or a letter with no drive fails here.
    if (drive < 'A' || drive > 'Z' || drive_of(drive) == nullptr) return DOS_INVALID_DRIVE;
    rest.remove_prefix(2);
  }
  out.drive = drive;
  bool absolute = !rest.empty() && is_path_separator(rest.front());
  if (!absolute) {
    // A relative path starts from the drive's current directory, split at "\"; empty pieces are
    // skipped.
    std::string_view cwd = drives[static_cast<size_t>(drive - 'A')].cwd;
    size_t p = 0;
    while (p < cwd.size()) {
      size_t e = cwd.find('\\', p);
      if (e == std::string_view::npos) e = cwd.size();
      if (e > p) out.components.emplace_back(cwd.substr(p, e - p));
      p = e + 1;
    }
  } else {
    rest.remove_prefix(1);
  }
  size_t p = 0;
  while (p < rest.size()) {
    size_t e = rest.find_first_of("\\/", p);
    if (e == std::string_view::npos) e = rest.size();
    std::string_view comp = rest.substr(p, e - p);
    bool last = e >= rest.size();
    // A separator at the very end adds no empty component, because p then reaches the end of the
    // text and the loop stops.
    if (comp.empty()) return DOS_PATH_NOT_FOUND;  // two separators in a row
    for (char c : comp)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return DOS_PATH_NOT_FOUND;
    if (comp == ".") {
    } else if (comp == "..") {
      // ".." at the top stays at the top, so a path never climbs above the drive's folder.
      if (!out.components.empty()) out.components.pop_back();
    } else {
      out.components.emplace_back(comp);
    }
    // Example: "DATA\" gives one component and sets trailing_separator.
    if (!last && e + 1 == rest.size()) out.trailing_separator = true;
    p = e + 1;
  }
  return DOS_OK;
}

// Walks the components down from the drive's host folder, finding each through find_entry. Only
// the last one may be missing: existing mode then fails with file not found, directory mode with
// path not found, and any other mode returns a host path for a new entry with *exists left false.
int resolve_dos_path(const DosPath& path, ResolveMode mode, std::string& host_path, bool* exists) {
  if (exists) *exists = false;
  Drive* d = drive_of(path.drive);
  if (d == nullptr) return DOS_INVALID_DRIVE;
  std::string host = d->host;
  size_t n = path.components.size();
  for (size_t i = 0; i < n; ++i) {
    const std::string& comp = path.components[i];
    bool last = i + 1 == n;
    // A name that is not 8.3 cannot exist on the DOS side, so it is reported as missing without
    // touching the disk.
    if (!is_dos_83_name(comp)) return (last && mode == ResolveMode::existing) ? DOS_FILE_NOT_FOUND
                                                                              : DOS_PATH_NOT_FOUND;
    bool is_dir = false;
    std::string found = find_entry(host, comp, is_dir);
    if (found.empty()) {
      if (!last) return DOS_PATH_NOT_FOUND;
      if (mode == ResolveMode::existing) return DOS_FILE_NOT_FOUND;
      if (mode == ResolveMode::directory) return DOS_PATH_NOT_FOUND;
      // The new entry's host spelling comes from host_name_for_new, which may follow the case of
      // its data file.
      host_path = host + "/" + host_name_for_new(host, comp);
      return DOS_OK;
    }
    if (!last && !is_dir) return DOS_PATH_NOT_FOUND;
    if (last && mode == ResolveMode::directory && !is_dir) return DOS_PATH_NOT_FOUND;
    host += "/" + found;
  }
  // exists is set only when every component was found on disk.
  if (exists) *exists = true;
  host_path = std::move(host);
  return DOS_OK;
}

int resolve_dos_path(std::string_view dos, ResolveMode mode, std::string& host_path, bool* exists) {
  if (exists) *exists = false;
  DosPath path;
  int r = parse_dos_path(dos, path);
  if (r != DOS_OK) return r;
  return resolve_dos_path(path, mode, host_path, exists);
}

std::string dos_path_text(char drive, const std::vector<std::string>& components) {
  // E.g. 'C' with DATA and X.DAT gives "C:\DATA\X.DAT"; no components give "C:\".
  std::string out{drive, ':', '\\'};
  for (size_t i = 0; i < components.size(); ++i) {
    if (i > 0) out += '\\';
    out += components[i];
  }
  return out;
}

std::string dos_name_of_host_path(const std::string& host_path) {
  ensure_drive_table();
  // The drive with the longest folder that holds the path: the one a user
  // would name it by.
  char best = 0;
  size_t best_length = 0;
  for (size_t i = 0; i < drives.size(); ++i) {
    const std::string& folder = drives[i].host;
    if (folder.empty()) continue;
    // A drive at "/" counts as length 0, so its test looks for '/' at position 0. The longest
    // match wins: with C at /home/u and D at /home/u/data, "/home/u/data/A.DAT" becomes
    // "D:\A.DAT".
    const size_t length = folder == "/" ? 0 : folder.size();
    // At least one character must follow the separator, so a drive's own folder maps to no name.
    if (host_path.size() > length + 1 && host_path.compare(0, length, folder, 0, length) == 0 &&
        host_path[length] == '/' && (best == 0 || length > best_length)) {
      best = static_cast<char>('A' + i);
      best_length = length;
    }
  }
  if (best == 0) return "";
  std::vector<std::string> components;
  size_t at = best_length + 1;
  while (at <= host_path.size()) {
    size_t end = host_path.find('/', at);
    if (end == std::string::npos) end = host_path.size();
    std::string part = upper_ascii(host_path.substr(at, end - at));
    // Any part that is not 8.3 once upper-cased, including the empty part of a trailing or doubled
    // '/', gives "", since no DOS name could reach it.
    if (!is_dos_83_name(part)) return "";
    components.push_back(std::move(part));
    at = end + 1;
  }
  return dos_path_text(best, components);
}

int list_dos_dir(const std::string& host_folder, std::vector<DosDirEntry>& out) {
  out.clear();
  std::vector<HostDirEntry> entries;
  int r = host_io().list_dir(host_folder, entries);
  // A missing folder is path not found; other host errors go through dos_error_from_errno.
  if (r < 0) return r == -ENOENT ? DOS_PATH_NOT_FOUND : dos_error_from_errno(-r);
  for (auto& e : entries) {
    std::string up = upper_ascii(e.name);
    // Host names that are not 8.3 after upper-casing are left out of the DOS listing.
    if (up.size() > 12 || !is_dos_83_name(up)) continue;
    out.push_back(DosDirEntry{std::move(up), std::move(e.name), e.is_dir});
  }
  // The stable sort keeps the host listing's order among equal DOS names, so "first" below means
  // first in that listing.
  std::stable_sort(out.begin(), out.end(),
                   [](const DosDirEntry& a, const DosDirEntry& b) { return a.dos_name < b.dos_name; });
  // Two host names for one DOS name: keep the upper-case spelling, else the first.
  std::vector<DosDirEntry> unique;
  unique.reserve(out.size());
  for (auto& e : out) {
    // E.g. "data.dat" then "DATA.DAT" keeps "DATA.DAT"; "Data.dat" then "data.dat" keeps
    // "Data.dat".
    if (!unique.empty() && unique.back().dos_name == e.dos_name) {
      if (e.host_name == e.dos_name) unique.back() = std::move(e);
      continue;
    }
    unique.push_back(std::move(e));
  }
  out = std::move(unique);
  return DOS_OK;
}

// Chooses the host spelling for a new DOS name: an existing entry with the same DOS name is
// reused, and a family file takes its data file's host base name and, when that file's extension
// is all lower case, a lower-case extension. With "Sales.dat" present, "SALES.K01" becomes
// "Sales.k01"; any other name keeps its DOS spelling.
std::string host_name_for_new(const std::string& host_folder, const std::string& dos_name) {
  std::vector<DosDirEntry> entries;
  // When the folder cannot be listed the DOS spelling is used as it stands.
  if (list_dos_dir(host_folder, entries) != DOS_OK) return dos_name;
  for (const auto& e : entries)
    if (e.dos_name == dos_name) return e.host_name;
  size_t dot = dos_name.find('.');
  if (dot == std::string::npos || !is_family_extension(dos_name.substr(dot + 1))) return dos_name;
  std::string data_name = dos_name.substr(0, dot) + ".DAT";
  for (const auto& e : entries) {
    if (e.dos_name != data_name) continue;
    size_t host_dot = e.host_name.rfind('.');
    std::string host_base = e.host_name.substr(0, host_dot);
    std::string host_ext = e.host_name.substr(host_dot + 1);
    std::string ext = dos_name.substr(dot + 1);
    return host_base + "." + (all_lower(host_ext) ? lower_text_ascii(ext) : ext);
  }
  return dos_name;
}

}  // namespace tvor
