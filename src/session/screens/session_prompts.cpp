#include "session/screens/session_prompts.h"

#include "datafile/family/family_extensions.h"
#include "datafile/format/owner_key.h"
#include "datafile/messages.h"
#include "runtime/dos/file_services.h"
#include "runtime/help/help_context.h"
#include "runtime/screen/colour_settings.h"
#include "runtime/screen/key_codes.h"
#include "runtime/screen/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/sound.h"
#include "runtime/screen/window.h"
#include "runtime/text/text_ops.h"
#include "runtime/widgets/entry_editor.h"
#include "runtime/widgets/form.h"

namespace tvor {
namespace {

constexpr int OWNER_PROMPT_HEIGHT = 5;
constexpr int OWNER_PROMPT_WIDTH = 56;
constexpr int OWNER_ENTRY_WIDTH = 42;
constexpr size_t OWNER_ID_MAX = 255;

// The mapping file's prompt, in the prompt box: "File:" and the name on its
// third line, the keys on its fourth.
constexpr char MAPPING_PROMPT_TITLE[] = "Save Field Mapping";
constexpr char MAPPING_PROMPT_LABEL[] = "File:";
constexpr char MAPPING_PROMPT_KEYS[] = "Press Enter to Save, Esc to Cancel";
constexpr int MAPPING_ENTRY_COLUMN = PROMPT_TEXT_COLUMN + 6;
constexpr int MAPPING_ENTRY_WIDTH = PROMPT_TEXT_WIDTH - 6;
constexpr size_t MAPPING_NAME_MAX = 78;

uint16_t answer_esc() {
  return KEY_ESC;
}

// A temporary end-of-input handler, the previous one put back on leaving.
class EndOfInputScope {
 public:
  explicit EndOfInputScope(EndOfInputHandler handler) : previous_(end_of_input_handler()) {
    // A handler already in place (a test's key feeder) keeps answering.
    if (previous_ == nullptr) set_end_of_input_handler(handler);
  }
  ~EndOfInputScope() { set_end_of_input_handler(previous_); }
  EndOfInputScope(const EndOfInputScope&) = delete;
  EndOfInputScope& operator=(const EndOfInputScope&) = delete;

 private:
  EndOfInputHandler previous_;
};

}  // namespace

int owner_id_prompt(FileControl& file, ScreenPlace place) {
  const ColourSettings& c = colour_settings();
  const int row = place.row;
  const int column = place.column;
  std::string title = std::string(MSG_OWNER_TITLE) + name_part(trimmed(file.name));
  SavedArea saved;
  open_window(row, column, OWNER_PROMPT_HEIGHT, OWNER_PROMPT_WIDTH, &saved, c[COLOUR_MAIN_FRAME],
              c[COLOUR_MAIN_INTERIOR], title.c_str(), c[COLOUR_WINDOW_STYLE]);
  put_text(MSG_OWNER_LABEL.data(), row + 3, column + 2, static_cast<int>(MSG_OWNER_LABEL.size()),
           c[COLOUR_MAIN_LABELS], TF_ATTR);
  // F1 explains the owner ID while the prompt is up.
  const HelpContext help_was = help_context();
  set_anchor(row + 3, column + 12, OWNER_ENTRY_WIDTH, "OWNER");
  // The owner ID is never shown: the hidden entry shows a dot per character.
  std::string owner(OWNER_ID_MAX, ' ');
  int result;
  {
    // With nobody to answer (input ended), the prompt is left as with Esc.
    EndOfInputScope at_end(answer_esc);
    result = edit_hidden(row + 3, column + 12, OWNER_ENTRY_WIDTH, owner, 0);
  }
  help_context() = help_was;
  restore_area(saved);
  screen_refresh();
  if (result < 0) {
    wipe_secret(owner.data(), owner.size());
    return -1;
  }
  // Opening the input file takes the owner ID from its FileControl and wipes
  // it there; the new file's key is made here.
  rtrim(owner);
  file.owner_id = owner;
  file.owner_key = make_owner_key(owner);
  wipe_secret(owner.data(), owner.size());
  return 0;
}

int mapping_file_prompt(std::string& name) {
  const ColourSettings& c = colour_settings();
  SavedArea saved;
  open_prompt_box(MAPPING_PROMPT_TITLE, saved);
  const int row = PROMPT_BOX_ROW + 2;
  put_text(MAPPING_PROMPT_LABEL, row, PROMPT_TEXT_COLUMN, 0, c[COLOUR_MESSAGE_WINDOW], TF_ATTR);
  put_prompt_line(PROMPT_BOX_ROW + 3, MAPPING_PROMPT_KEYS);
  const HelpContext help_was = help_context();
  set_anchor(row, MAPPING_ENTRY_COLUMN, MAPPING_ENTRY_WIDTH, "MAPPING");
  std::string text = padded(name.substr(0, MAPPING_NAME_MAX), MAPPING_NAME_MAX);
  int result;
  {
    // With nobody to answer (input ended), the prompt is left as with Esc.
    EndOfInputScope at_end(answer_esc);
    result = edit_line(row, MAPPING_ENTRY_COLUMN, MAPPING_ENTRY_WIDTH, text, 1,
                       FF_UPPER | FF_CTRL_ENTER);
  }
  help_context() = help_was;
  restore_area(saved);
  screen_refresh();
  if (result != 2 && result != -2) return -1;
  name = trimmed(text);
  const size_t first = name.find_first_not_of(' ');
  name = first == std::string::npos ? std::string() : name.substr(first);
  return 0;
}

bool memo_create_prompt() {
  const uint8_t colour = colour_settings()[COLOUR_MAIN_INTERIOR];
  const int width = static_cast<int>(MSG_CREATE_MEMO_PROMPT.size());
  put_text(MSG_CREATE_MEMO_PROMPT.data(), MEMO_CREATE_PROMPT.row, MEMO_CREATE_PROMPT.column, width,
           colour, TF_ATTR);
  screen_refresh();
  bool create = get_key_or(KEY_ESC) == KEY_CTRL_ENTER;
  std::string blanks(static_cast<size_t>(width), ' ');
  put_text(blanks.c_str(), MEMO_CREATE_PROMPT.row, MEMO_CREATE_PROMPT.column, width, colour,
           TF_ATTR);
  screen_refresh();
  return create;
}

int memo_loss_prompt(uint32_t memos_cleared, uint32_t memos_seen, bool replace) {
  std::string title = std::to_string(memos_cleared) + " of " + std::to_string(memos_seen) +
                      (replace ? " Memos Will be Cleared" : " Memos Have been Cleared");
  SavedArea saved;
  open_prompt_box(title, saved);
  put_prompt_line(PROMPT_BOX_ROW + 3, replace ? "Press Ctrl-Esc to Abort or Any Key to Continue"
                                              : "Press Any Key to Continue");
  screen_refresh();
  uint16_t key = get_key_or(KEY_ENTER);
  restore_area(saved);
  screen_refresh();
  return key == KEY_CTRL_ESC ? -1 : 0;
}

void duplicate_notice(const std::string& output_name) {
  const std::string name = family_name(name_part(trimmed(output_name)), ".BLD");
  SavedArea saved;
  open_prompt_box("Created Duplicate Keys", saved);
  put_prompt_line(PROMPT_BOX_ROW + 2, "Created " + name);
  put_prompt_line(PROMPT_BOX_ROW + 3, "Press Any Key to Continue");
  screen_refresh();
  get_key_or(KEY_ENTER);
  restore_area(saved);
  screen_refresh();
}

}  // namespace tvor
