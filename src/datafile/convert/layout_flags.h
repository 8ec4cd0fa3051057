// The layout-comparison flags: what the conversion has to do. The session sets
// them when it compares the input layout with the target layout; the record
// conversion and the output file steps read them.
#pragma once

namespace tvor {

struct LayoutFlags {
  // Records are converted field by field through the field mapping; otherwise
  // the record data is copied unchanged.
  bool records_converted = false;
  // Either file has FILE_ENCRYPT and the owner keys differ: every record is
  // unscrambled and scrambled again, even with an unchanged layout.
  bool key_changed = false;
  // The memos are rewritten into the new memo file.
  bool memos_converted = false;
  // The memos are written into a new memo file under the new name although
  // nothing about them changed.
  bool memos_copied = false;
  // The output file has memos and the input file has none.
  bool new_memo_file = false;
};

}  // namespace tvor
