#include "session/entry/host_paths.h"

#include <filesystem>
#include <system_error>

#include "platform/ascii_case.h"
#include "platform/dos_namespace.h"

namespace tvor {
namespace {

// The letter of a drive that is `folder` already, or of a free one (D: to
// Y:, C: and Z: being the program's own); 0 when none is free.
char drive_for(const std::filesystem::path& folder) {
  // A failed equivalence test sets ec and counts as not the same folder, so the scan goes on.
  std::error_code ec;
  // The first pass covers C to Z, so a folder that already is C: or Z: gets that letter.
  for (char letter = 'C'; letter <= 'Z'; ++letter) {
    const std::string there = drive_folder(letter);
    if (!there.empty() && std::filesystem::equivalent(there, folder, ec)) return letter;
  }
  // Only D to Y are claimed, and the first one with no folder is taken.
  for (char letter = 'D'; letter <= 'Y'; ++letter)
    if (drive_folder(letter).empty()) {
      set_drive(letter, folder.string());
      return letter;
    }
  return 0;
}

int map_one(std::string& value, std::string& error) {
  std::string text = value;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  // A name without "/", with "\" or with a drive colon is taken as a DOS name; an empty slot or a
  // "/S" blank stays as it is.
  if (text.find('/') == std::string::npos || text.find('\\') != std::string::npos ||
      (text.size() > 1 && text[1] == ':'))
    return 0;  // a DOS name
  const std::filesystem::path host(text);
  const std::string name = host.filename().string();
  // Only the 8.3 check uses the upper-cased name; the value keeps the case as typed.
  if (!is_dos_83_name(upper_ascii(name))) {
    error = name + ": data file names are 8.3 DOS names";
    return -1;
  }
  std::error_code ec;
  const std::filesystem::path folder =
      std::filesystem::canonical(host.has_parent_path() ? host.parent_path() : ".", ec);
  if (ec || !std::filesystem::is_directory(folder, ec)) {
    error = host.parent_path().string() + ": no such folder";
    return -1;
  }
  const char letter = drive_for(folder);
  if (letter == 0) {
    error = folder.string() + ": no drive letter is free for it (see TVOR_DRIVES)";
    return -1;
  }
  // "data/CUST.TAL" with D: free becomes "D:\CUST.TAL".
  value = std::string(1, letter) + ":\\" + name;
  return 0;
}

}  // namespace

char drive_for_host_folder(const std::string& folder) {
  return drive_for(folder);
}

int map_host_paths(CommandSlots& slots, std::string& error) {
  for (int slot : {SLOT_S, SLOT_I, SLOT_O})
    if (map_one(slots.value[slot], error) != 0) return -1;
  return 0;
}

std::string switch_hint(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // "/srv/x" gets the hint; "/SV" has no second "/" and does not.
    if (arg.size() > 1 && arg[0] == '/' && arg.find('/', 1) != std::string_view::npos)
      return "an argument that begins with / is a switch: write S=/path for a host path";
  }
  return "";
}

}  // namespace tvor
