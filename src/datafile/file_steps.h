// The session's data file steps: checking the input file (step 3), accepting
// the output file (step 4), creating the output files, putting them in place,
// and the clean-up after a pass. The session owns a FileSteps for the run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "datafile/file_control.h"
#include "datafile/prompts.h"

namespace tvor {

struct FileSteps {
  FileControl input;                 // input.name is the input name
  FileControl output;                // target layout; output.name is the work output name
  std::string owner_id;              // the P slot, copied into input before every open
  std::string output_name;           // the name the finished data file bears
  std::string memo_name;             // output name with ".MEM" (FILE_MEMO layouts)
  std::string work_memo_name;        // memo name with ".M00" when replacing
  bool input_open = false;           // input state 1 (convert mode)
  bool replace = false;              // the output file exists: work names in use
  bool memo_needed = false;          // new memo file, memos converted or copied
  // A plan only looks: the input is opened read-only (an unfinished memo
  // replacement is left as it is) and a locked file is not unlocked.
  bool look_only = false;
  FileHandle output_memo_handle = NO_FILE;
  uint32_t memos_cleared = 0;        // set by the conversion
  // Builds the key files of the output file (create mode); empty: none built.
  std::function<int(FileControl&)> build_key_files;
};

// Step 3. 1 input open (convert mode), 0 no input (create mode), -1 failed
// (the message was shown). On 1 the output name may have been filled in.
int check_input_file(FileSteps& steps, DataFileUi& ui);

// Step 4. 1 accepted, 0 failed (the message was shown). An output whose memo
// or key files would be the input file's own while the data file names
// differ is refused with "Invalid filename".
int accept_output_file(FileSteps& steps, DataFileUi& ui);

// Final stage: creates the data file under the work output name with header
// and descriptors, and the memo file when needed (allocating the output memo
// buffer). In create mode also builds
// the key files. 0 or -1.
int create_output_files(FileSteps& steps, bool create_mode);

// Final stage after the conversion: each new file is flushed and renamed over
// the old one in one atomic step, the data file first, then its memo file; the
// data file is opened again for reading (for key building). 0 done; 1 the user
// aborted at the memo-loss prompt (nothing renamed); -1 the new data file could
// not be put in place or opened again.
int put_new_files_in_place(FileSteps& steps, DataFileUi& ui);

// After every pass: closes the input and output files and clears the names.
void clean_up_files(FileSteps& steps);

// Default output name completion of step 3: blank takes the input name; a
// bare name takes the input's drive and directory; otherwise the full path.
std::string complete_output_name(const std::string& input_name, const std::string& output_name);

}  // namespace tvor
