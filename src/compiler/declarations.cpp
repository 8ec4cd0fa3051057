#include "compiler/compile_state.h"

namespace tvor {

void Compiler::compile_file(const Token&) { skip_statement(); }

}  // namespace tvor
