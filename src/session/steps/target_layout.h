// The target layout: the FILE declaration of the chosen label, as the compiler
// left it in its tables, turned into the header and descriptor lists that the
// output data file will carry.
#pragma once

#include <string>

#include "compiler/decl_tables.h"
#include "datafile/format/file_control.h"

namespace tvor {

// Clears the output header and lists and builds them from `declared`:
// signature, flags, counts, record_length = record_size + 5, the labels and
// prefixes, the creation stamp; one FieldDescriptor per FieldDecl (with its
// ArrayDescriptor and PictureEntry), one KeyDescriptor with its KeyParts per
// KeyDecl; data_offset counts the descriptor area as built (duplicate pictures
// are merged only when the file is written). 0, or -3 when the pool ran out.
// Owner ID and names are left to the caller.
int build_target_layout(const DeclaredFile& declared, FileControl& output);

}  // namespace tvor
