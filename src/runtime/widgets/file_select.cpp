// Completing and checking a typed file name for the file selection dialog.
#include "runtime/widgets/file_select.h"

#include <vector>

#include "platform/ascii_case.h"
#include "runtime/dos/file_services.h"
#include "runtime/text/text_ops.h"

namespace tvor {
namespace {

// ".TAL.DAT" gives {".TAL", ".DAT"}; text without dots is cut into groups of three.
std::vector<std::string> split_extensions(std::string_view text) {
  std::vector<std::string> out;
  if (text.find('.') == std::string_view::npos) {
    // "TALDAT" gives ".TAL" and ".DAT", while "TALD" gives ".TAL" and ".D". An empty text gives no
    // extension.
    for (size_t i = 0; i < text.size(); i += 3) out.push_back("." + std::string(text.substr(i, 3)));
    return out;
  }
  size_t p = text.find('.');
  while (p != std::string_view::npos) {
    size_t e = text.find('.', p + 1);
    // Each piece runs from a dot to the next one, and any text before the first dot is ignored:
    // "X.TAL" gives only ".TAL".
    std::string ext(text.substr(p, e == std::string_view::npos ? std::string_view::npos : e - p));
    while (!ext.empty() && ext.back() == ' ') ext.pop_back();
    // A piece that trims down to a lone "." is skipped.
    if (ext.size() > 1) out.push_back(ext);
    p = e;
  }
  return out;
}

bool has_wildcards(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// The current drive and the current directories of the drives a call touches.
class DirectoryState {
 public:
  // The destructor puts back the other drive's directory first, then this drive's directory, and
  // finally makes this drive current again. Every drive and directory change made by prepare is
  // undone when the object leaves scope.
  DirectoryState() : drive_(current_drive()) { get_dir(drive_, dir_); }
  void remember(char drive) {
    // Only one other drive is held; a second call would replace the first.
    other_ = drive;
    get_dir(drive, other_dir_);
  }
  ~DirectoryState() {
    if (other_ != 0) set_drive_current_dir(other_, other_dir_);
    set_drive_current_dir(drive_, dir_);
    set_current_drive(drive_);
  }

 private:
  char drive_;
  std::string dir_;
  char other_ = 0;
  std::string other_dir_;
};

// The name made absolute as far as its directory allows.
std::string as_full_path(const std::string& name) {
  std::string dir = dir_part(name);
  std::string file = name_part(name);
  std::string out;
  // When the directory cannot be resolved, the name is returned unchanged.
  if (full_path(dir, out) != 0) return name;
  if (out.empty() || out.back() != '\\') out += '\\';
  return out + file;
}

int prepare(std::string& name, const std::vector<std::string>& exts, const ShowFileList& show_list,
            DirectoryState& state) {
  // With no default extension, ".*" is used for listing and for checking.
  const std::string first_ext = exts.empty() ? std::string(".*") : exts.front();
  std::string t = name;
  rtrim(t);
  if (t.size() >= 2 && t[1] == ':') {
    // select_file upper-cases the name first, so a typed lower-case drive letter passes this test.
    if (t[0] < 'A' || t[0] > 'Z') return SELECT_INVALID;
    state.remember(t[0]);
    if (select_drive(t[0]) != 0) return SELECT_BAD_DIRECTORY;
  }
  if (t.empty()) {
    if (!show_list) return SELECT_INVALID;
    return show_list("*" + first_ext, name);
  }
  if (!has_wildcards(t) && t.size() <= 66 && t.back() != '\\' && t.back() != '/' && file_exists(t) == 0)
    t += '\\';
  std::string dir = dir_part(t);
  std::string file = name_part(t);
  bool had_file = !file.empty();
  if (!had_file) file = "*" + first_ext;
  bool had_ext = file.find('.') != std::string::npos;
  std::string checked = had_ext ? file : file + first_ext;
  for (char& c : checked)
    if (c == '*' || c == '?') c = 'A';
  if (!checked.empty() && checked.back() == '.') checked.pop_back();
  if (valid_name(checked) == 0) return SELECT_INVALID;

  std::string full_dir;
  if (full_path(dir, full_dir) != 0) return SELECT_BAD_DIRECTORY;
  // The listed directory becomes current for show_list; DirectoryState undoes this after prepare
  // returns.
  if (change_dir(full_dir) != 0) return SELECT_BAD_DIRECTORY;
  if (full_dir.back() != '\\') full_dir += '\\';

  if (has_wildcards(file) || !had_file) {
    if (!show_list) return SELECT_INVALID;
    // A pattern without extension lists the files with the default one.
    return show_list(had_ext ? file : file + first_ext, name);
  }
  if (had_ext) {
    // An extension the user typed must name an existing file exactly; the defaults are not tried.
    if (file_exists(full_dir + file) != 1) return SELECT_NOT_FOUND;
    name = full_dir + file;
    return SELECT_CHOSEN;
  }
  // The default extensions are tried in their given order, and the first existing file wins.
  for (const auto& ext : exts) {
    if (file_exists(full_dir + file + ext) == 1) {
      name = full_dir + file + ext;
      return SELECT_CHOSEN;
    }
  }
  return SELECT_NOT_FOUND;
}

}  // namespace

int select_file(std::string& name, std::string_view default_extension, const ShowFileList& show_list) {
  // The original length is kept so the result can be blank-padded back to it at the end.
  size_t length = name.size();
  upper_ascii_in_place(name);
  std::vector<std::string> exts = split_extensions(default_extension);
  int result;
  std::string given = name;
  {
    DirectoryState state;
    result = prepare(name, exts, show_list, state);
  }
  // On not-found or invalid, the result is the typed text, trimmed and made absolute; not-found
  // also gets the first default extension. Other failures give back the typed text as it was, and
  // a chosen name is kept.
  if (result == SELECT_NOT_FOUND || result == SELECT_INVALID) {
    std::string t = given;
    rtrim(t);
    if (result == SELECT_NOT_FOUND && !exts.empty()) default_ext(t, exts.front());
    // DirectoryState has already restored the caller's drive and directories, so the path is
    // resolved against those.
    name = t.empty() ? t : as_full_path(t);
  } else if (result != SELECT_CHOSEN && result != SELECT_CHOSEN_CTRL) {
    name = given;
  }
  upper_ascii_in_place(name);
  // A name that has grown longer than the original length is kept whole.
  pad_blanks(name, length);
  return result;
}

}  // namespace tvor
