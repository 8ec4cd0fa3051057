// The attribute list after a statement's own syntax: the switches (CREATE,
// PROTECT, RECLAIM, ENCRYPT, DUP, NOCASE, OPT) and DIM, NAME, PRE and OVER.
#include "compiler/file_compiler.h"
#include "compiler/names.h"
#include "compiler/string_constant.h"
#include "runtime/text/text_ops.h"

namespace tvor {
namespace {

// The kinds OVER may name: fields, groups, RECORD and MEMO, and the kinds of
// declarations this compiler passes over (never met here, kept so that the
// set is the language's own).
bool over_kind(uint8_t kind) {
  // The numbers in this list are the language's kind codes as they stand; a kind reaches this loop
  // only when neither range test nor RECORD or MEMO matched it.
  constexpr uint8_t OTHER_OVER_KINDS[] = {2, 29, 30, 31, 32, 33, 41, 42};
  if ((kind >= KIND_BYTE && kind <= KIND_GROUP) ||
      (kind >= KIND_FIRST_DIMENSIONED && kind <= KIND_LAST_DIMENSIONED) || kind == KIND_RECORD ||
      kind == KIND_MEMO)
    return true;
  for (uint8_t other : OTHER_OVER_KINDS)
    if (kind == other) return true;
  return false;
}

}  // namespace

// Multiplies the first dims counts; with dims 0 the product stays 1, so a declaration without DIM
// counts as one element, and DIM(3,4) gives 12.
uint32_t Attributes::element_count() const {
  uint32_t product = 1;
  for (int i = 0; i < dims; ++i) product *= counts[static_cast<size_t>(i)];
  return product;
}

// attributes = ( "," | attribute )* to the end of the statement
void FileCompiler::read_attributes(uint32_t accepted, Attributes& a, uint32_t element_length) {
  // INVALID ATTRIBUTE is raised once per run of unaccepted tokens; an accepted attribute resets
  // the flag, so a later bad one is reported again.
  bool complained = false;
  for (;;) {
    int r = c_.next();
    if (r <= 0) {
      // A zero result is pushed back so the caller meets that token itself; a negative result
      // returns without touching the queue.
      if (r == 0) c_.unread();
      return;
    }
    const Token t = c_.current();
    if (t.type == TOK_COMMA) continue;
    uint32_t which = 0;
    switch (t.type) {
      case KW_CREATE:
        which = A_CREATE;
        break;
      case KW_PROTECT:
        which = A_PROTECT;
        break;
      case KW_RECLAIM:
        which = A_RECLAIM;
        break;
      case KW_ENCRYPT:
        which = A_ENCRYPT;
        break;
      case KW_DUP:
        which = A_DUP;
        break;
      case KW_NOCASE:
        which = A_NOCASE;
        break;
      case KW_OPT:
        which = A_OPT;
        break;
      case KW_DIM:
        which = A_DIM;
        break;
      case KW_NAME:
        which = A_NAME;
        break;
      case KW_PRE:
        which = A_PRE;
        break;
      case KW_OVER:
        which = A_OVER;
        break;
      default:
        break;
    }
    // A token that is no attribute keyword leaves which at 0 and so fails this test the same way
    // as a keyword the statement does not accept.
    if (!(which & accepted)) {
      if (!complained) c_.error(MSG_ATTRIBUTE_INVALID);
      complained = true;
      continue;
    }
    complained = false;
    Attributes scratch;
    // A repeated attribute is still parsed, but into a throwaway Attributes, so its parentheses
    // are consumed and its own errors reported while the first occurrence's values in a stay as
    // they were.
    Attributes& into = (a.given & which) ? scratch : a;
    if (a.given & which) c_.error(MSG_ATTRIBUTE_REPEATED);
    into.given |= which;
    if (which == A_DIM) read_dim(into, element_length);
    if (which == A_NAME) read_name(into);
    if (which == A_PRE) read_pre(into);
    if (which == A_OVER) read_over(into);
  }
}

// DIM "(" count ( "," count )* ")", at most four counts
void FileCompiler::read_dim(Attributes& a, uint32_t element_length) {
  // Counts are collected until ')'; a bad count is reported and skipped so the rest still parse,
  // and a statement ending early has its end token pushed back.
  if (!open_paren()) return;
  a.dims = 0;
  for (;;) {
    int r = c_.next();
    if (r <= 0) {
      if (r == 0) {
        c_.error(MSG_NEED_RPAREN);
        c_.unread();
      }
      break;
    }
    const Token& t = c_.current();
    if (t.type == TOK_RPAREN) break;
    if (t.type == TOK_COMMA) continue;
    if (t.type != TOK_NUMBER) {
      c_.error(MSG_INVALID_DIMENSION);
      continue;
    }
    double value;
    if (!c_.check_number(t, Compiler::Width::long_, value)) continue;
    // Zero or negative counts are refused, so DIM(0) reports INVALID DIMENSION and adds nothing.
    if (value < 1) {
      c_.error(MSG_INVALID_DIMENSION);
      continue;
    }
    // Counts past the fourth are reported and dropped, keeping the first four.
    if (a.dims == 4) {
      c_.error(MSG_TOO_MANY_DIMENSIONS);
      continue;
    }
    a.counts[static_cast<size_t>(a.dims++)] = static_cast<uint32_t>(value);
  }
  if (a.dims == 0) {
    c_.error(MSG_NO_VALID_DIMENSIONS);
    a.given &= ~A_DIM;
    return;
  }
  // The total is figured in double so a large product cannot wrap, with an element length of 0
  // counted as 1; element_length 10 with DIM(100,50) gives 50000, refused only above
  // MAX_STRUCTURE_BYTES.
  double total = std::max<uint32_t>(element_length, 1);
  for (int i = 0; i < a.dims; ++i) total *= a.counts[static_cast<size_t>(i)];
  if (total > MAX_STRUCTURE_BYTES) {
    c_.error(MSG_TOO_MUCH_MEMORY);
    // Clearing both dims and the A_DIM flag makes element_count() fall back to 1, as if no DIM had
    // been given.
    a.dims = 0;
    a.given &= ~A_DIM;
  }
}

// NAME "(" string | name ")"
void FileCompiler::read_name(Attributes& a) {
  if (!open_paren()) return;
  if (c_.next_operand(false, true) <= 0) return;
  const Token t = c_.current();
  if (t.type == TOK_STRING || t.type == TOK_PRINT) {
    Compiler::StringPieces pieces = c_.read_string_pieces();
    if (!pieces.ok) {
      c_.raise_at(MSG_INVALID_DATA_FILENAME, pieces.fault);
    } else if (pieces.bytes.size() > 78) {
      c_.raise_at(MSG_STRING_TOO_LONG, t);
    } else {
      std::string name = pieces.bytes;
      rtrim(name);
      // A valid path whose name part has no period gets ".DAT", so "CUST" becomes "CUST.DAT"; the
      // lengthened path is validated again below.
      if (valid_path(name) == 1 && name_part(name).find('.') == std::string::npos) name += ".DAT";
      if (valid_path(name) != 1 || encode_string(name).size() > 256) {
        c_.raise_at(MSG_INVALID_DATA_FILENAME, t);
      } else {
        a.name_bytes = name;
        a.name_is_variable = false;
      }
    }
  } else if (int message = check_name(t.text, NameMode::general); !t.is_word() || message) {
    c_.error(message ? message : MSG_NAME_NEEDS_LETTER);
  } else {
    a.name_is_variable = true;
  }
  close_paren();
}

// PRE "(" prefix ")"
void FileCompiler::read_pre(Attributes& a) {
  if (!open_paren()) return;
  if (c_.next_operand(false, true) <= 0) return;
  const Token t = c_.current();
  // A prefix must pass the label check and be at most three characters; it is kept with a colon
  // added, so PRE(CUS) stores "CUS:".
  int message = t.is_word() ? check_name(t.text, NameMode::label) : MSG_NAME_NEEDS_LETTER;
  if (message) {
    c_.error(message);
  } else if (t.text.size() > 3) {
    c_.error(MSG_INVALID_PREFIX);
  } else {
    a.pre = t.text + ":";
  }
  close_paren();
}

// OVER "(" name ")"
void FileCompiler::read_over(Attributes& a) {
  // A_OVER was set by read_attributes, so it is cleared here and set again only when the named
  // symbol qualifies; any failure leaves OVER as not given.
  a.given &= ~A_OVER;
  if (!open_paren()) return;
  if (c_.next_operand(false, true) <= 0) return;
  const Token t = c_.current();
  int message = t.is_word() ? check_name(t.text, NameMode::general) : MSG_NAME_NEEDS_LETTER;
  if (message) {
    c_.error(message);
    close_paren();
    return;
  }
  // The symbol is looked up only once the closing parenthesis has been read.
  if (!close_paren()) return;
  bool ambiguous = false;
  ListNode node = c_.symbols_.look_up(t.text, ambiguous);
  // An ambiguous name is reported, but the node the lookup returned is still used.
  if (ambiguous) c_.raise_at(MSG_NEEDS_PREFIX, t);
  if (node == NO_NODE) {
    c_.raise_at(MSG_OVER_UNDEFINED, t);
    return;
  }
  SymbolEntry entry = c_.symbols_.read(node);
  if (entry.doubly_defined) c_.raise_at(MSG_DOUBLY_DEFINED, t);
  if (!over_kind(entry.kind) || entry.position == NO_POSITION) {
    c_.raise_at(MSG_CANNOT_REDECLARE, t);
    return;
  }
  a.given |= A_OVER;
  a.over_length = entry.length;
  a.over_position = entry.position;
  // Besides the overlaid symbol's length and position, the allocation offset at this point is
  // kept.
  a.over_return = c_.alloc_offset_;
}

}  // namespace tvor
