// The session's data file steps: checking the input file (step 3), accepting
// the output file (step 4), creating the output files, putting them in place,
// and the clean-up after a pass. The session owns a FileSteps for the run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "datafile/family/family_backup.h"
#include "datafile/family/family_lock.h"
#include "datafile/family/family_replacement.h"
#include "datafile/family/family_set.h"
#include "datafile/format/file_control.h"
#include "datafile/prompts.h"
#include "runtime/dos/owned_file.h"

namespace tvor {

struct FileSteps {
  FileControl input;           // input.name is the input name
  FileControl output;          // target layout; output.name is the work output name
  std::string owner_id;        // the P slot, copied into input before every open
  std::string output_name;     // the name the finished data file bears
  std::string memo_name;       // output name with ".MEM" (FILE_MEMO layouts)
  std::string work_memo_name;  // memo name with ".M00" when replacing
  std::string missing_input;   // a named input that silent batch took for create mode
  bool input_open = false;     // input state 1 (convert mode)
  bool replace = false;        // the output file exists: work names in use
  bool memo_needed = false;    // new memo file, memos converted or copied
  // A plan only looks: the input is opened read-only (an unfinished memo
  // replacement is left as it is), a locked file is not unlocked, no memo
  // file is created, and a rename journal of the input or output family
  // stops the step instead of being finished.
  bool look_only = false;
  // A run of every file of a program refuses a locked file like any other
  // before anything is written, rather than unlocking it.
  bool never_unlock = false;
  OwnedFile output_memo_handle;
  uint32_t memos_cleared = 0;  // set by the conversion
  // Builds the key files of the output file (create mode); empty: none built.
  // Key files are built under their work names (KeyBuildSettings::
  // family_work_names set to output_name) and put in place with the family.
  std::function<int(FileControl&)> build_key_files;
  // The final stage has written files that are not in place yet: a failure
  // deletes them in clean_up_files.
  bool new_files_written = false;
  // The new family is in place but its folder's last flush failed (the
  // journal stays until the next opening): the run is done, and says so.
  bool last_flush_failed = false;
  // Work files the clean-up could not delete, for the session to report.
  std::vector<std::string> left_behind;
  // Host locks (datafile/family/family_lock.h), exclusive for a run and shared for a
  // plan: the input family from step 3, the output family from step 4 and
  // the new data file from its creation, held until clean_up_files.
  FamilyLock input_lock;
  FamilyLock output_lock;
  // --backup: the old output family is kept here before the first rename;
  // null: nothing extra is kept.
  FamilyBackup* backup = nullptr;
};

// Results of check_input_file. The session keeps INPUT_CONVERT or
// INPUT_CREATE as its input state.
constexpr int INPUT_CONVERT = 1;  // the input file is open and checked
constexpr int INPUT_CREATE = 0;   // no input file: the new file starts empty
constexpr int INPUT_FAILED = -1;  // the message was shown

// Step 3. INPUT_CONVERT, INPUT_CREATE or INPUT_FAILED. On INPUT_CONVERT the
// output name may have been filled in and the input family is locked; a
// family another run holds is refused ("... is in use by another tvor run")
// before anything in it is opened.
int check_input_file(FileSteps& steps, DataFileUi& ui);

// Results of accept_output_file.
constexpr int OUTPUT_ACCEPTED = 1;
constexpr int OUTPUT_REFUSED = 0;  // the message was shown

// Step 4. OUTPUT_ACCEPTED or OUTPUT_REFUSED. An output whose memo
// or key files would be the input file's own while the data file names
// differ is refused with "Invalid filename". The output family is locked
// before anything in it is looked at; a run (never a plan) completes a
// replacement of it that stopped halfway, and a rename journal that does not
// fit the family is reported and left as it is.
int accept_output_file(FileSteps& steps, DataFileUi& ui);

// Results of create_output_files.
constexpr int CREATE_DONE = 0;
constexpr int CREATE_FAILED = -1;
// Another run holds the new data file (it is making the same family);
// nothing was written.
constexpr int CREATE_IN_USE = -2;

// Final stage: creates the data file under the work output name with header
// and descriptors, and the memo file when needed (allocating the output memo
// buffer). In create mode also builds the key files. The new data file is
// locked before it is truncated. CREATE_DONE, CREATE_FAILED or CREATE_IN_USE.
int create_output_files(FileSteps& steps, bool create_mode);

// Results of put_new_files_in_place.
constexpr int IN_PLACE_DONE = 0;
// The user aborted at the memo-loss prompt: nothing was renamed.
constexpr int IN_PLACE_ABORTED = 1;
constexpr int IN_PLACE_FAILED = -1;
// The old family could not be kept in the backup folder (backup->why()
// says why): nothing was renamed.
constexpr int IN_PLACE_BACKUP_FAILED = -2;

// Final stage, after the conversion and the key build: the memo-loss prompt,
// then the whole new family (data file, memo file, key files and duplicate
// report, each flushed) put in place together through the rename journal
// (datafile/family/family_replacement.h), the folder flushed. The output files are
// closed. With a backup the old family is kept first, and the backup is
// taken back when nothing was renamed after all. IN_PLACE_DONE;
// IN_PLACE_ABORTED (the new data and memo files stay under their work names,
// the key work files are deleted); IN_PLACE_BACKUP_FAILED; IN_PLACE_FAILED,
// the family could not be put in place.
int put_new_files_in_place(FileSteps& steps, DataFileUi& ui);

// The new family as one cut of a set put in place together
// (datafile/family/family_set.h): flushes and closes the output data and memo
// files and gives the renames. 0, or -1 when a file did not reach the disk.
int prepare_family_cut(FileSteps& steps, FamilyCut& cut);

// After the set holding this family's cut was put in place with `placed`
// (put_family_set_in_place's result): the files in place, or left to the
// recovery, are no longer the clean-up's to delete.
void family_cut_placed(FileSteps& steps, int placed);

// After every pass: closes the input and output files, clears the names and
// lets the locks go.
// After a failed final stage it deletes the files the stage wrote that are
// not in place: the data and memo work files, the key and report work files;
// after every pass, a sort file left behind. A file that cannot be deleted
// is added to left_behind.
void clean_up_files(FileSteps& steps);

// The renames that put the output family in place: data and memo file when
// they bear work names, and every key and report work file that exists.
std::vector<FamilyRename> output_family_renames(const FileSteps& steps);

// Default output name completion of step 3: blank takes the input name; a
// bare name takes the input's drive and directory; otherwise the full path.
std::string complete_output_name(const std::string& input_name, const std::string& output_name);

}  // namespace tvor
