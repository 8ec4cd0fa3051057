/*
 * Compiles a source program only to read the FILE labels that its declaration tables hold, then
 * prints them. source_file_labels runs compile with the error file off and walks
 * tables.file_label_list, trimming each fixed-size label and dropping blank ones. list_file_labels
 * appends ".TAL" when no dot is found, uses full_path when it resolves, and writes the labels to
 * standard output, or one line to standard error with EXIT_SESSION_FAILED.
 */
#include "session/entry/label_listing.h"

#include <cstring>

#include "compiler/compiler.h"
#include "runtime/dos/file_services.h"
#include "runtime/memory/record_list.h"
#include "runtime/text/text_ops.h"
#include "session/steps/session_driver.h"

namespace tvor {

int source_file_labels(const std::string& source, std::vector<std::string>& labels) {
  labels.clear();
  CompileRequest request;
  request.source_path = source;
  CompileOptions options;  // no window and no silent batch: messages go nowhere
  options.write_error_file = false;
  DeclarationTables tables;
  CompileResult result;
  if (compile(request, tables, result, options) != 0) return -1;
  const FixedList& list = tables.file_label_list;
  // The list is indexed from 1 to count.
  for (uint32_t i = 1; i <= list.count; ++i) {
    uint32_t position = i;
    const ListNode node = list_at(list, position);
    const char* text = reinterpret_cast<const char*>(list_element(list, node));
    // strnlen bounds the label to FILE_LABEL_SIZE, so a label that fills its field needs no
    // terminator.
    std::string label(text, strnlen(text, FILE_LABEL_SIZE));
    rtrim(label);
    if (!label.empty()) labels.push_back(label);
  }
  return 0;
}

int list_file_labels(const std::string& source) {
  std::string name = source;
  rtrim(name);
  if (name.empty()) {
    write_text(2, "tvor: --labels needs a source file (tvor SOURCE --labels)\n");
    return EXIT_SESSION_FAILED;
  }
  // "CUST" becomes "CUST.TAL"; "CUST.SRC" is kept.
  if (name_part(name).find('.') == std::string::npos) name += ".TAL";
  std::string full;
  if (full_path(name, full) == 0) name = full;
  std::vector<std::string> labels;
  // Any compile failure is reported as "not found".
  if (source_file_labels(name, labels) != 0) {
    write_text(2, "tvor: Source file " + name + " not found\n");
    return EXIT_SESSION_FAILED;
  }
  std::string out;
  for (const std::string& label : labels) out += label + "\n";
  if (out.empty()) {
    write_text(2, "tvor: " + name + " declares no FILE label\n");
    return EXIT_SESSION_FAILED;
  }
  write_text(1, out);
  return 0;
}

}  // namespace tvor
