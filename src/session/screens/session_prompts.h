// The session's prompts and notices: the owner-ID prompt (the owner ID shows
// as one dot per character and is wiped once the owner key is made), the
// memo-file creation prompt, the memo-loss prompt and the duplicate-key
// notice. Each waits for keys; with no one to answer (input ended) each takes
// the answer that changes nothing. Silent batch never calls them.
#pragma once

#include <cstdint>
#include <string>

#include "datafile/format/file_control.h"
#include "session/screens/main_window.h"

namespace tvor {

// 5 rows by 56 at `place`, main window colours, titled "Owner ID required for "
// and the file's name and extension. 0 when an owner ID was entered (it is in
// `file.owner_id`, its key in `file.owner_key`; the caller wipes it), -1 when the user left with
// Esc, Ctrl-Esc, Ctrl-Q, or Up on an empty entry.
int owner_id_prompt(FileControl& file, ScreenPlace place);

// "Save Field Mapping": the mapping file's name in the prompt box, starting
// from `name` (upper case, at most 78 characters). 0 with the name typed in
// `name` (trailing blanks cut) on Enter or Ctrl-Enter; -1 on Esc, Ctrl-Esc,
// Ctrl-Q, or when no key can come.
int mapping_file_prompt(std::string& name);

// "Press Ctrl-Enter to Create Memo File" in the lower area until one key;
// true on Ctrl-Enter.
bool memo_create_prompt();

// "<cleared> of <seen> Memos Will be Cleared" (with `replace`, offering
// Ctrl-Esc to abort) or "... Memos Have been Cleared". -1 on Ctrl-Esc, else 0.
int memo_loss_prompt(uint32_t memos_cleared, uint32_t memos_seen, bool replace);

// "Created Duplicate Keys": names the report (the output file's name with
// ".BLD", no drive or directory) and waits for any key.
void duplicate_notice(const std::string& output_name);

}  // namespace tvor
