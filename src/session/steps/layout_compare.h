// Comparing the input file's layout with the target layout: the
// layout-comparison flags that tell the conversion what to do, and the verdict
// shown on the message line.
#pragma once

#include <string_view>
#include <vector>

#include "datafile/convert/field_mapping.h"
#include "datafile/convert/layout_flags.h"
#include "datafile/format/data_file_format.h"
#include "datafile/format/file_control.h"

namespace tvor {

// One side of the comparison: what the header, descriptors and owner key say.
struct LayoutSide {
  DataFileHeader header;
  uint16_t owner_key = 0;  // meaningful only with FILE_OWNER in the header
  std::vector<FieldDescriptor> fields;
  std::vector<ArrayDescriptor> arrays;
};

// Sets the five flags. `same_file`: the output and input names, each with the
// extension ".DAT", are the same file. `mapping_inputs[i]` is the input field
// feeding output field i + 1 (0: new field).
// A file without an owner ID has no owner key and so differs from every key:
// with FILE_ENCRYPT on either side the key counts as changed unless both files
// have an owner ID with the same key.
LayoutFlags compare_layouts(const LayoutSide& input, const LayoutSide& output,
                            const std::vector<uint16_t>& mapping_inputs, bool same_file);

// True when the data file `input` already has the layout `output` is to get:
// the same flags, lengths, counts, labels and prefixes in the header, the
// same descriptors byte for byte (`output`'s equal pictures merged, as its
// file would hold them), and the same owner key where the header is checked
// with one. Such a file is up to date: nothing to convert, no key to build.
bool layout_up_to_date(const FileControl& input, FileControl& output);

// "Records and memos will be converted", "Records will be converted",
// "Memos will be converted" or "Record layout has not changed".
std::string_view layout_verdict(const LayoutFlags& flags);

}  // namespace tvor
