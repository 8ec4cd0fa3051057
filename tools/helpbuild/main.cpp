// tvhelp: builds the help file TVOR.HLP from its readable source.
//   tvhelp [--one-byte] SOURCE OUTPUT
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "helpbuild/help_source.h"

// Any argument equal to --one-byte selects one-byte cells wherever it appears, and every other
// argument is taken as a file name. Exactly two names are needed, else usage and exit code 2;
// other failures exit with 1.
int main(int argc, char** argv) {
  int cell_size = 2;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--one-byte") == 0)
      cell_size = 1;
    else
      names.emplace_back(argv[i]);
  }
  if (names.size() != 2) {
    std::fprintf(stderr, "usage: tvhelp [--one-byte] SOURCE OUTPUT\n");
    return 2;
  }
  std::ifstream in(names[0], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "tvhelp: cannot read %s\n", names[0].c_str());
    return 1;
  }
  // Reads the whole source; binary mode keeps the bytes as they are, and the builder drops the
  // '\r' of CRLF lines itself.
  std::string source((std::istreambuf_iterator<char>(in)), {});
  std::vector<uint8_t> bytes;
  std::vector<std::string> errors;
  if (tvor::build_help_file(source, cell_size, bytes, errors) != 0) {
    for (const std::string& e : errors)
      std::fprintf(stderr, "%s:%s\n", names[0].c_str(), e.substr(5).c_str());
    return 1;
  }
  // Written under a work name and renamed, so a failed build leaves the old file.
  std::string work = names[1] + ".tmp";
  {
    std::ofstream out(work, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // The stream's state also records a failed open or write, so this one check covers all three,
    // and the partial work file is removed.
    if (!out.flush()) {
      std::fprintf(stderr, "tvhelp: cannot write %s\n", work.c_str());
      std::remove(work.c_str());
      return 1;
    }
  }
  if (std::rename(work.c_str(), names[1].c_str()) != 0) {
    std::fprintf(stderr, "tvhelp: cannot write %s\n", names[1].c_str());
    std::remove(work.c_str());
    return 1;
  }
  return 0;
}
