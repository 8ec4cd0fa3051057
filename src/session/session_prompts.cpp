/*
 * Draws the session's prompts and notices and waits for their keys. Each one saves the screen area
 * it covers, or writes over a strip of the lower area, and puts back what was there before
 * returning. It then refreshes the screen, so the caller's display is unchanged whatever the
 * answer.
 */
#include "session/session_prompts.h"

#include <algorithm>

#include "datafile/messages.h"
#include "datafile/owner_key.h"
#include "runtime/colour_settings.h"
#include "runtime/file_services.h"
#include "runtime/key_codes.h"
#include "runtime/keyboard.h"
#include "runtime/screen.h"
#include "runtime/sound.h"
#include "runtime/window.h"

namespace tvor {
namespace {

constexpr int OWNER_PROMPT_HEIGHT = 5;
constexpr int OWNER_PROMPT_WIDTH = 56;
constexpr int OWNER_ENTRY_WIDTH = 42;
constexpr size_t OWNER_ID_MAX = 255;

std::string trimmed(std::string text) {
  rtrim(text);
  return text;
}

}  // namespace

int owner_id_prompt(FileControl& file, ScreenPlace place) {
  const ColourSettings& c = colour_settings();
  const int row = place.row;
  const int column = place.column;
  std::string title = std::string(MSG_OWNER_TITLE) + name_part(trimmed(file.name));
  SavedArea saved;
  open_window(row, column, OWNER_PROMPT_HEIGHT, OWNER_PROMPT_WIDTH, &saved, c[COLOUR_MAIN_FRAME],
              c[COLOUR_MAIN_INTERIOR], title.c_str(), c[COLOUR_WINDOW_STYLE]);
  // The label sits on the prompt's fourth row; the dots start ten columns after it, at column +
  // 12.
  put_text(MSG_OWNER_LABEL.data(), row + 3, column + 2, static_cast<int>(MSG_OWNER_LABEL.size()),
           c[COLOUR_MAIN_LABELS], TF_ATTR);
  // The owner ID is never shown: every typed character is a dot.
  std::string owner;
  // 1 means the prompt is still waiting. The keys below set 0 for accepted and -1 for left, and
  // either one ends the loop.
  int result = 1;
  while (result == 1) {
    // At most 42 dots are shown, so the field never overflows: 50 typed characters still show 42
    // dots, and the other 8 are kept but not shown.
    std::string dots(std::min<size_t>(owner.size(), OWNER_ENTRY_WIDTH), '.');
    pad_blanks(dots, OWNER_ENTRY_WIDTH);
    put_text(dots.c_str(), row + 3, column + 12, OWNER_ENTRY_WIDTH, c[COLOUR_FIELD], TF_ATTR);
    screen_refresh();
    // With input ended, Esc is taken, which leaves the prompt with -1 and no owner ID.
    uint16_t key = get_key_or(KEY_ESC);
    // Down accepts just as Enter does, even when nothing was typed.
    if (key == KEY_ENTER || key == KEY_DOWN) {
      result = 0;
    } else if (key == KEY_ESC || key == KEY_CTRL_ESC || key == KEY_CTRL_Q ||
               (key == KEY_UP && owner.empty())) {
      result = -1;
    } else if (key == KEY_BACKSPACE) {
      if (!owner.empty()) {
        // The character is overwritten before it is removed, so the removed secret byte does not
        // stay in the string's buffer.
        owner.back() = '\0';
        owner.pop_back();
      }
    } else if (key >= 0x20 && key < 0x100 && owner.size() < OWNER_ID_MAX) {
      owner.push_back(static_cast<char>(key));
    } else {
      error_tone();
    }
  }
  restore_area(saved);
  screen_refresh();
  if (result == 0) {
    // Opening the input file takes the owner ID from its FileControl and wipes
    // it there; the new file's key is made here.
    rtrim(owner);
    // Trailing blanks are cut before the ID and its key are stored, so "abc  " and "abc" make the
    // same key.
    file.owner_id = owner;
    file.owner_key = make_owner_key(owner);
  }
  // The local copy is wiped on both outcomes, including after Esc.
  wipe_secret(owner.data(), owner.size());
  return result;
}

bool memo_create_prompt() {
  const uint8_t colour = colour_settings()[COLOUR_MAIN_INTERIOR];
  const int width = static_cast<int>(MSG_CREATE_MEMO_PROMPT.size());
  put_text(MSG_CREATE_MEMO_PROMPT.data(), MEMO_CREATE_PROMPT.row, MEMO_CREATE_PROMPT.column, width,
           colour, TF_ATTR);
  screen_refresh();
  // With input ended, Esc is taken, so the memo file is not created.
  bool create = get_key_or(KEY_ESC) == KEY_CTRL_ENTER;
  // The prompt is blanked at its own width once the key has come, whatever the answer.
  std::string blanks(static_cast<size_t>(width), ' ');
  put_text(blanks.c_str(), MEMO_CREATE_PROMPT.row, MEMO_CREATE_PROMPT.column, width, colour,
           TF_ATTR);
  screen_refresh();
  return create;
}

int memo_loss_prompt(uint32_t memos_cleared, uint32_t memos_seen, bool replace) {
  // For example, 3 cleared of 10 seen with replace gives "3 of 10 Memos Will be Cleared".
  std::string title = std::to_string(memos_cleared) + " of " + std::to_string(memos_seen) +
                      (replace ? " Memos Will be Cleared" : " Memos Have been Cleared");
  SavedArea saved;
  open_prompt_box(title, saved);
  put_prompt_line(PROMPT_BOX_ROW + 3, replace ? "Press Ctrl-Esc to Abort or Any Key to Continue"
                                              : "Press Any Key to Continue");
  screen_refresh();
  // With input ended, Enter is taken, which continues (0). Only Ctrl-Esc gives -1, and it does so
  // even when no abort was offered.
  uint16_t key = get_key_or(KEY_ENTER);
  restore_area(saved);
  screen_refresh();
  return key == KEY_CTRL_ESC ? -1 : 0;
}

void duplicate_notice(const std::string& output_name) {
  // Only the file's name part is kept, and its extension is forced to .BLD, so the notice names
  // the report beside the output file.
  std::string name = name_part(trimmed(output_name));
  force_ext(name, ".BLD");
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
