// find_first / find_next over the visible entries of a folder.
#include <cstring>

#include "platform/host_env.h"
#include "platform/host_io.h"
#include "runtime/dos/file_services.h"
#include "runtime/dos/file_services_internal.h"

namespace tvor {
namespace {

// The 11-character FCB form of a name or pattern: name padded to 8, extension
// to 3, a "*" filling the rest of its part with "?".
std::string fcb_form(std::string_view name) {
  // The fields start as blanks, so a short name keeps blanks where a longer one has letters. For
  // example "AB.C" becomes "AB      C  ", with the name in 8 places and the extension in 3.
  std::string out(11, ' ');
  // "." and ".." are copied whole, because splitting them at the dot would leave an empty name
  // part.
  if (name == "." || name == "..") {
    out.replace(0, name.size(), name);
    return out;
  }
  // The last dot splits name from extension; with no dot, substr(0, npos) keeps the whole name and
  // the extension stays blank.
  size_t dot = name.rfind('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  auto put = [&](std::string_view part, size_t at, size_t width) {
    for (size_t i = 0; i < part.size() && i < width; ++i) {
      if (part[i] == '*') {
        for (size_t j = i; j < width; ++j) out[at + j] = '?';
        return;
      }
      out[at + i] = part[i];
    }
  };
  put(base, 0, 8);
  put(ext, 8, 3);
  return out;
}

// "?" matches any character, blank padding included, so "T?" also matches the one-letter extension
// "T".
bool fcb_match(const std::string& pattern, const std::string& name) {
  for (size_t i = 0; i < 11; ++i)
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  return true;
}

void fill_record(FindRecord& record, const std::string& dos_name, const std::string& host_path) {
  HostStat st;
  bool ok = host_io().stat(host_path, st) == 0;
  // Directories get only ATTR_DIRECTORY. Other entries get archive, plus read-only when the host
  // says the file is not writable. When stat fails, the entry is reported as a plain archive file
  // with size 0.
  record.attribute = (ok && st.is_dir) ? ATTR_DIRECTORY
                                       : static_cast<uint8_t>(ATTR_ARCHIVE | ((ok && !st.writable) ? ATTR_READ_ONLY : 0));
  record.date = dos_file_date(ok ? st.mtime : 0);
  record.time = dos_file_time(ok ? st.mtime : 0);
  // Sizes of 4 GiB and above are reported as 0xFFFFFFFF.
  record.size = ok ? static_cast<uint32_t>(st.size > 0xFFFFFFFFu ? 0xFFFFFFFFu : st.size) : 0;
  std::memset(record.name, 0, sizeof record.name);
  // At most 12 bytes are copied, so the last of the 13 stays the terminating zero.
  std::memcpy(record.name, dos_name.data(), dos_name.size() < 12 ? dos_name.size() : 12);
}

}  // namespace

int find_first(std::string_view pattern, FindRecord& record) {
  // The matches are cleared first, so after a failed search find_next reports error 18.
  set_last_dos_error(0);
  record.matches.clear();
  record.host_names.clear();
  record.next = 0;
  DosPath path;
  int r = parse_dos_path(pattern, path);
  // A pattern with no component, or one that ends in a separator, names no entries. It fails as
  // path not found unless parsing gave its own error.
  if (r != DOS_OK || path.components.empty() || path.trailing_separator) {
    set_last_dos_error(r != DOS_OK ? r : DOS_PATH_NOT_FOUND);
    return -1;
  }
  std::string last = path.components.back();
  path.components.pop_back();
  std::string folder;
  r = resolve_dos_path(path, ResolveMode::existing, folder);
  if (r != DOS_OK) {
    set_last_dos_error(DOS_PATH_NOT_FOUND);
    return -1;
  }
  HostStat st;
  // Resolution can succeed on a component that is a file, so the folder is checked to be a
  // directory.
  if (host_io().stat(folder, st) != 0 || !st.is_dir) {
    set_last_dos_error(DOS_PATH_NOT_FOUND);
    return -1;
  }
  record.host_folder = folder;
  record.pattern = fcb_form(last);
  std::vector<DosDirEntry> entries;
  r = list_dos_dir(folder, entries);
  if (r != DOS_OK) {
    set_last_dos_error(r);
    return -1;
  }
  // The dot entries are offered only when a folder component remained before the last one. Their
  // empty host name makes find_next stat the folder itself.
  if (!path.components.empty()) {
    for (const char* dots : {".", ".."})
      if (fcb_match(record.pattern, fcb_form(dots))) {
        record.matches.emplace_back(dots);
        record.host_names.emplace_back();
      }
  }
  for (const auto& e : entries)
    if (fcb_match(record.pattern, fcb_form(e.dos_name))) {
      record.matches.push_back(e.dos_name);
      record.host_names.push_back(e.host_name);
    }
  if (record.matches.empty()) {
    bool wild = last.find_first_of("*?") != std::string::npos;
    set_last_dos_error(wild ? DOS_NO_MORE_FILES : DOS_FILE_NOT_FOUND);
    return -1;
  }
  // The first match is reported through find_next, which leaves next at 1.
  return find_next(record);
}

int find_next(FindRecord& record) {
  set_last_dos_error(0);
  if (record.next < record.matches.size()) {
    uint32_t i = record.next++;
    const std::string& host = record.host_names[i];
    fill_record(record, record.matches[i], host.empty() ? record.host_folder : record.host_folder + "/" + host);
    return 0;
  }
  set_last_dos_error(DOS_NO_MORE_FILES);
  return -1;
}

}  // namespace tvor
