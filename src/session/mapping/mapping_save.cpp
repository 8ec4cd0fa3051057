/*
 * Derives a default mapping-file path from a FILE label and the source's DOS name, and writes one
 * section into a mapping file while keeping its other sections. save_mapping_section reads any
 * existing file, parses it only to confirm it is a mapping file, splices the new section in with
 * replace_mapping_section, and writes the result with replace_host_text_file. On failure it
 * returns -1 and explains why in `why`.
 */
#include "session/mapping/mapping_save.h"

#include <cerrno>

#include "platform/host_io.h"
#include "platform/host_text_file.h"
#include "runtime/dos/file_services.h"
#include "session/mapping/mapping_entries.h"
#include "session/mapping/mapping_text.h"

namespace tvor {

std::string default_mapping_file_name(std::string_view source, std::string_view label) {
  std::string name(label);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  // Only the part after the first colon is kept, then cut to 8 characters: "IN:CUSTOMERS  " gives
  // "CUSTOMERS" and then "CUSTOMER", so the path ends in "CUSTOMER.MAP".
  const size_t colon = name.find(':');
  if (colon != std::string::npos) name = name.substr(colon + 1);
  if (name.size() > 8) name.resize(8);
  // A blank label, or one that ends at its colon, has no default name.
  if (name.empty()) return {};
  std::string text(source);
  std::string full;
  if (text.empty() || full_path(text, full) != 0) return {};
  return dir_part(full) + name + ".MAP";
}

int save_mapping_section(const std::string& path, std::string_view label,
                         std::string_view section_text, std::string& why) {
  why.clear();
  std::string existing;
  const int read = read_host_text_file(path, MAPPING_FILE_MAX_BYTES, existing);
  // A missing file (-ENOENT) is not an error; the section then becomes the whole new file.
  if (read != 0 && read != -ENOENT) {
    why = "cannot read " + path + ": " +
          (read == -EFBIG ? std::string("too large for a mapping file") : host_reason(-read));
    return -1;
  }
  std::string text(section_text);
  // An existing but empty file is written with the section alone, without being parsed.
  if (read == 0 && !existing.empty()) {
    // Its other sections are someone's work: a file that is no mapping file
    // is not written over.
    MappingFile parsed;
    uint32_t line = 0;
    std::string problem;
    if (parse_mapping_file(existing, parsed, line, problem) != 0) {
      why = path + " is no mapping file (line " + std::to_string(line) + ": " + problem + ")";
      return -1;
    }
    // The parse only validates the file; the splice works on the original text, so the other
    // sections keep their exact bytes.
    text = replace_mapping_section(existing, label, section_text);
  }
  const int written = replace_host_text_file(path, text);
  if (written != 0) {
    why = "cannot write " + path + ": " + host_reason(-written);
    return -1;
  }
  return 0;
}

}  // namespace tvor
