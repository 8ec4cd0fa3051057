// The mapping chosen on the mapping screen written to a mapping file (Ctrl-S),
// so that a silent batch can use it (--mapping=FILE). One mapping file may
// serve a whole program: writing one label's section keeps the others.
#pragma once

#include <string>
#include <string_view>

namespace tvor {

// The default name of a label's mapping file: the label (its part after a
// prefix's ":", at most 8 characters) with ".MAP", in the folder of `source`
// (a DOS name). "" when the source's folder cannot be told.
std::string default_mapping_file_name(std::string_view source, std::string_view label);

// Writes `section_text` (a section as mapping_section_text gives it) for FILE
// `label` to the host file `path`: a new file holds the section alone; an
// existing mapping file keeps its other lines, the section of `label`
// replaced. The file is replaced in one rename. 0, or -1 with `why` (the
// existing file is no mapping file, or it cannot be read or written), the old
// file then as it was.
int save_mapping_section(const std::string& path, std::string_view label,
                         std::string_view section_text, std::string& why);

}  // namespace tvor
