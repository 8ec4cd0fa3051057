// Opening the file selection list in a folder of many files: the directory
// list built (find_first/find_next, sorting, the record list) and the list
// drawn, against a bare readdir and stat of the same folder.
// Usage: bench_file_list <host folder> <files>
#include "runtime/widgets/file_list.h"

#include <dirent.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/dos_namespace.h"
#include "runtime/memory/far_pool.h"
#include "runtime/screen/key_codes.h"
#include "runtime/screen/keyboard.h"
#include "runtime/startup/runtime_settings.h"
#include "runtime/widgets/file_select.h"
#include "runtime/widgets/form.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::string folder = argv[1];
  long files = std::atol(argv[2]);
  for (long i = 0; i < files; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/F%07ld.%s", i, i % 2 == 0 ? "TAL" : "DAT");
    std::ofstream(folder + name) << "x";
  }
  for (int i = 0; i < 20; ++i) ::mkdir((folder + "/DIR" + std::to_string(i)).c_str(), 0755);
  tvor::ensure_drive_table();
  tvor::set_drive('C', folder);
  tvor::init_far_pool(64u << 20);
  tvor::runtime_settings().sound_on = false;

  // What any lister of the folder must do: read it and look at every entry.
  auto t0 = std::chrono::steady_clock::now();
  long seen = 0;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d)) {
      struct stat st;
      if (::stat((folder + "/" + e->d_name).c_str(), &st) == 0) ++seen;
    }
    ::closedir(d);
  }
  double anchor = seconds_since(t0);

  tvor::FixedList list;
  tvor::list_init(list, tvor::DIR_ENTRY_SIZE);
  t0 = std::chrono::steady_clock::now();
  if (tvor::build_directory_list("*.TAL", list) != 0) return 1;
  double built = seconds_since(t0);
  uint32_t listed = list.count;
  tvor::list_release(list);

  // The whole dialog from an empty field: list built, drawn, Ctrl-PgDn, Esc.
  tvor::set_anchor(5, 20, 30, "FILSEL");
  tvor::script_keys({tvor::KEY_CTRL_PGDN, tvor::KEY_ESC});
  std::string name(40, ' ');
  t0 = std::chrono::steady_clock::now();
  int r = tvor::select_file(name, ".TAL", tvor::show_file_list);
  double shown = seconds_since(t0);
  if (r != tvor::SELECT_LEFT) return 1;

  std::printf(
      "file_list: %ld files (%u listed): list built %.3f s, dialog opened and left %.3f s; "
      "anchor readdir+stat of %ld entries %.3f s; ratio %.2f (target: dialog < 0.2 s)\n",
      files, listed, built, shown, seen, anchor, shown / anchor);
  return 0;
}
