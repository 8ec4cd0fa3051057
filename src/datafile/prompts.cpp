/*
 * The silent batch's file selection goes straight to the shared select_file routine and ignores
 * which form field the name is for.
 */
#include "datafile/prompts.h"

#include "runtime/widgets/file_select.h"

namespace tvor {

int SilentBatchUi::select_file(std::string& name, std::string_view default_ext, NameField) {
  return tvor::select_file(name, default_ext);
}

}  // namespace tvor
