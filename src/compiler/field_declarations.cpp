// The members of a RECORD or GROUP: the field declarations BYTE, SHORT, LONG,
// REAL, DECIMAL and STRING, each read by the reader of its type, and GROUP.
#include <cmath>

#include "compiler/file_compiler.h"
#include "compiler/names.h"
#include "compiler/string_constant.h"
#include "platform/coding.h"
#include "runtime/text/text_ops.h"
#include "values/picture.h"

namespace tvor {
namespace {

// True for the words that open a member of a RECORD or GROUP; read_members asks it both after a
// label and for an unlabelled statement.
bool field_statement(uint16_t type) {
  switch (type) {
    case KW_BYTE:
    case KW_DECIMAL:
    case KW_GROUP:
    case KW_LONG:
    case KW_REAL:
    case KW_SHORT:
    case KW_STRING:
      return true;
    default:
      return false;
  }
}

// The kind, type code and tag a field statement starts with (STRING(@picture)
// changes them once its picture is read).
FieldType field_type_of(uint16_t statement) {
  // The fourth value is the length in bytes. DECIMAL and STRING start at 0 and get their lengths
  // from their own readers, and any word not listed takes the STRING values.
  FieldType f;
  switch (statement) {
    case KW_BYTE:
      f = {KIND_BYTE, FT_BYTE, TAG_BYTE, 1};
      break;
    case KW_SHORT:
      f = {KIND_SHORT, FT_SHORT, TAG_SHORT, 2};
      break;
    case KW_LONG:
      f = {KIND_LONG, FT_LONG, TAG_LONG, 4};
      break;
    case KW_REAL:
      f = {KIND_REAL, FT_REAL, TAG_REAL, 8};
      break;
    case KW_DECIMAL:
      f = {KIND_DECIMAL, FT_DECIMAL, TAG_DECIMAL, 0};
      break;
    default:
      f = {KIND_STRING, FT_STRING, TAG_STRING, 0};
      break;
  }
  return f;
}

// The name a labelled member gets in its FieldDecl: 16 bytes, NUL-filled;
// an unlabelled one has 16 blanks.
std::string field_decl_name(const Token* label, const std::string& full) {
  // Label Name under prefix Cus: gives Cus:Name followed by eight NULs; a full name longer than 16
  // bytes is cut to its first 16.
  return label ? padded(full.substr(0, 16), 16, '\0') : std::string(16, ' ');
}

}  // namespace

// members = ( [label] member )* up to "." or END
MembersEnd FileCompiler::read_members(Context& ctx) {
  // Chosen once, so a stray statement is reported as invalid in a group or invalid in a record
  // according to where the members stand.
  const int invalid_here = ctx.in_group ? MSG_INVALID_IN_GROUP : MSG_INVALID_IN_RECORD;
  for (;;) {
    // A negative result means the source ended before the '.' or END that closes the structure.
    if (c_.next_token() < 0) {
      c_.error(MSG_PERIOD_MISSING);
      return MembersEnd::source_ended;
    }
    const Token t = c_.current();
    // Empty statements and stray commas between members are passed over.
    if (t.type == TOK_END_STMT || t.type == TOK_COMMA) continue;
    if (t.type == TOK_STRUCT_END) return MembersEnd::closed;
    if (t.type == TOK_LABEL) {
      // A bad label is reported, but the member is still compiled under it.
      if (int message = check_name(t.text, NameMode::label)) c_.raise_at(message, t);
      int r = c_.next();
      if (r < 0) return MembersEnd::source_ended;
      // A label alone in its statement is reported, and reading goes on with the next statement.
      if (r == 0) {
        c_.raise_at(MSG_LABEL_WITHOUT_STATEMENT, t);
        continue;
      }
      const uint16_t word = c_.current().type;
      if (field_statement(word)) {
        compile_member(word, &t, ctx);
      } else if (starts_section(word)) {
        c_.error(MSG_PERIOD_MISSING);
        c_.unread();
        c_.unread();
        return MembersEnd::new_section;
      } else {
        c_.error(MSG_INVALID_DECLARATION);
        // Inside a group the rest of the bad statement is skipped; in a record only the label is
        // consumed.
        if (ctx.in_group)
          c_.skip_statement();
        else
          c_.unread();  // the rest is read as statements of their own
      }
      continue;
    }
    if (field_statement(t.type)) {
      compile_member(t.type, nullptr, ctx);
    } else if (starts_section(t.type)) {
      c_.error(MSG_PERIOD_MISSING);
      c_.unread();
      return MembersEnd::new_section;
    } else {
      // Any other statement is reported and skipped whole.
      c_.error(invalid_here);
      c_.skip_statement();
    }
  }
}

// member = field | group
void FileCompiler::compile_member(uint16_t statement, const Token* label, Context& ctx) {
  if (statement == KW_GROUP)
    compile_group(label, ctx);
  else
    compile_field(statement, label, ctx);
}

// field = [label] ( BYTE | SHORT | LONG | REAL | DECIMAL | STRING ) type-syntax
//         [, DIM(...)] [, OVER(name)]
void FileCompiler::compile_field(uint16_t statement, const Token* label, Context& ctx) {
  // Kept before the type reader moves on, so later errors point at the statement word.
  const Token statement_token = c_.current();
  FieldType field = field_type_of(statement);
  ListNode symbol = NO_NODE;
  // The label is declared with the enclosing prefix before the type syntax is read, so the declare
  // call happens even when the declaration is later dropped.
  if (label) {
    bool existed;
    symbol = c_.symbols_.declare(field.kind, ctx.prefix + label->text, existed);
  }
  bool read = false;
  switch (statement) {
    case KW_DECIMAL:
      read = read_decimal_type(field);
      break;
    case KW_STRING:
      read = read_string_type(field);
      break;
    default:
      // BYTE, SHORT, LONG and REAL only check an optional initial value; their length stays the
      // one from field_type_of.
      read = read_number_type(statement);
      break;
  }
  if (!read) {
    c_.skip_statement();  // the declaration is dropped
    return;
  }
  Attributes a;
  // A field accepts only DIM and OVER; the field length goes along as the size of one element.
  read_attributes(A_DIM | A_OVER, a, field.length);
  c_.skip_statement();
  place_field(statement_token, label, symbol, field, a, ctx);
}

// BYTE [ "(" number | 'c' ")" ]; SHORT, LONG, REAL [ "(" number ")" ]
// The initial value is checked, not kept.
bool FileCompiler::read_number_type(uint16_t statement) {
  // Without a '(' there is no initial value: the token is put back and the type is accepted as it
  // stands.
  int r = c_.next();
  if (r < 0) return false;
  if (r == 0 || c_.current().type != TOK_LPAREN) {
    c_.unread();
    return true;
  }
  if (c_.next_operand(false, true) <= 0) return false;
  const Token v = c_.current();
  double value;
  // BYTE takes either a number from 0 to 255 or a string that decodes to at most one byte.
  if (statement == KW_BYTE) {
    if (v.type == TOK_NUMBER) {
      if (!c_.check_number(v, Compiler::Width::byte, value)) return false;
    } else if (v.type == TOK_STRING) {
      std::string bytes;
      size_t fault;
      if (decode_string(v.text, bytes, fault) != 0) {
        c_.error(MSG_INVALID_BYTE_STATEMENT);
        return false;
      }
      if (bytes.size() > 1) {
        c_.error(MSG_INVALID_BYTE_STRING);
        return false;
      }
    } else {
      c_.error(MSG_INVALID_BYTE_STATEMENT);
      return false;
    }
  } else {
    // SHORT must fit -32768..32767 and LONG must fit -2147483648..2147483647, while REAL takes any
    // readable number.
    Compiler::Width width = statement == KW_SHORT  ? Compiler::Width::short_
                            : statement == KW_LONG ? Compiler::Width::long_
                                                   : Compiler::Width::real;
    if (!c_.check_number(v, width, value)) return false;
  }
  return close_paren();
}

// DECIMAL "(" digits [, places [, initial value]] ")"
bool FileCompiler::read_decimal_type(FieldType& field) {
  // Commas are skipped rather than counted, so DECIMAL(7,,2) gathers 7 and 2. A fourth parameter
  // is reported and dropped. A statement end without ')' is reported and put back, and the
  // parameters gathered so far are used.
  if (!open_paren()) return false;
  std::vector<Token> params;
  for (;;) {
    int r = c_.next();
    if (r < 0) return false;
    if (r == 0) {
      c_.error(MSG_NEED_RPAREN);
      c_.unread();
      break;
    }
    const Token t = c_.current();
    if (t.type == TOK_RPAREN) break;
    if (t.type == TOK_COMMA) continue;
    if (params.size() == 3) {
      c_.error(MSG_WRONG_PARAMETER_COUNT);
      continue;
    }
    params.push_back(t);
  }
  if (params.empty()) {
    c_.error(MSG_INVALID_DECIMAL_STATEMENT);
    return false;
  }
  // An invalid digit count is reported and replaced by 15, and the places and initial value are
  // then not checked.
  double digits = 15, decimal_places = 0;
  bool valid = false;
  if (c_.check_number(params[0], Compiler::Width::byte, digits)) {
    if (digits >= 1 && digits <= 15) {
      valid = true;
    } else {
      c_.raise_at(MSG_INVALID_DECIMAL_STATEMENT, params[0]);
    }
  }
  if (!valid) digits = 15;
  // Places must be whole, from 0 to 15, and no more than the digits; otherwise they fall back to
  // 0.
  if (valid && params.size() > 1) {
    if (!c_.check_number(params[1], Compiler::Width::real, decimal_places)) {
      decimal_places = 0;
      valid = false;
    } else if (decimal_places != std::trunc(decimal_places) || decimal_places < 0 ||
               decimal_places > 15 || decimal_places > digits) {
      c_.raise_at(MSG_INVALID_DECIMAL_STATEMENT, params[1]);
      decimal_places = 0;
      valid = false;
    }
  }
  if (valid && params.size() > 2) {
    double initial;
    c_.check_number(params[2], Compiler::Width::real, initial);
  }
  // The digits round up to an odd count: a whole number of bytes with the sign.
  int d = static_cast<int>(digits);
  // DECIMAL(6,2) makes d 7, so the length is (7+1)/2 = 4 bytes, with 2 places and 5 int_digits;
  // DECIMAL(7,2) gives the same.
  if (d % 2 == 0) ++d;
  field.length = static_cast<uint32_t>((d + 1) / 2);
  field.places = static_cast<uint8_t>(decimal_places);
  field.int_digits = static_cast<uint8_t>(d - field.places);
  return true;
}

// STRING "(" length | string ( & string )* | @picture ")"
bool FileCompiler::read_string_type(FieldType& field) {
  if (!open_paren()) return false;
  if (c_.next_operand(false, true) <= 0) return false;
  const Token v = c_.current();
  // A length must be whole and fit a LONG. Values over 255, zero and negative values then each get
  // their own message, tested in that order.
  if (v.type == TOK_NUMBER) {
    double value;
    if (!c_.check_number(v, Compiler::Width::long_, value)) return false;
    if (value > 255) {
      c_.error(MSG_STRING_TOO_LONG);
      return false;
    }
    if (value == 0) {
      c_.error(MSG_ZERO_LENGTH_STRING);
      return false;
    }
    if (value < 0) {
      c_.error(MSG_INVALID_STRING_STATEMENT);
      return false;
    }
    field.length = static_cast<uint32_t>(value);
  } else if (v.type == TOK_STRING || v.type == TOK_PRINT) {
    // A string constant gives its decoded length: STRING('ab' & 'cd') is 4 bytes long.
    Compiler::StringPieces pieces = c_.read_string_pieces();
    if (!pieces.ok) {
      c_.raise_at(MSG_INVALID_STRING_STATEMENT, pieces.fault);
      return false;
    }
    if (pieces.bytes.size() > 255) {
      c_.raise_at(MSG_STRING_TOO_LONG, v);
      return false;
    }
    field.length = static_cast<uint32_t>(pieces.bytes.size());
  } else if (v.type == TOK_PICTURE) {
    Picture picture;
    // The picture text skips its leading '@'. The field becomes a picture field whose length is
    // the picture's width.
    if (compile_picture(std::string_view(v.text).substr(1), picture) != 0 || picture.width == 0) {
      c_.error(MSG_INVALID_PICTURE);
      return false;
    }
    field.length = picture.width;
    field.type = FT_PICTURE;
    field.kind = KIND_PICTURE;
    field.tag = TAG_PICTURE;
    field.picture_text = v.text.substr(1);
  } else {
    c_.error(MSG_INVALID_STRING_STATEMENT);
    return false;
  }
  if (!close_paren()) return false;
  // Catches an empty string constant such as STRING('').
  if (field.length == 0) {
    c_.error(MSG_ZERO_LENGTH_STRING);
    return false;
  }
  return true;
}

// The steps every field declaration shares once its syntax and attributes are
// read: the subscript limit, OVER, allocation, its SymbolData and FieldDecl.
void FileCompiler::place_field(const Token& statement_token, const Token* label, ListNode symbol,
                               const FieldType& field, const Attributes& a, Context& ctx) {
  // The dims of this field and of all enclosing dimensioned groups count together against
  // MAX_TOTAL_DIMS; on failure nothing is allocated.
  if (a.dims + ctx.enclosing_dims > MAX_TOTAL_DIMS) {
    c_.raise_at(MSG_TOO_MANY_SUBSCRIPTS, statement_token);
    return;
  }
  // total covers the whole array: DIM(3,4) on a STRING(10) gives 12 * 10 = 120 bytes, and OVER
  // must cover all of it.
  const uint32_t total = a.element_count() * field.length;
  const bool over = a.given & A_OVER;
  if (over && a.over_length < total) {
    c_.raise_at(MSG_OVER_TOO_SHORT, statement_token);
    return;
  }
  // OVER moves allocation to the overlaid position. before holds the old offset, restored if
  // placement is refused.
  const uint32_t before = c_.alloc_offset_;
  if (over) c_.alloc_offset_ = a.over_position;
  // A field inside an OVER group is covered too: it still gets space and SymbolData but no field
  // number and no FieldDecl.
  const bool covered = over || ctx.covered;
  // Raised where reading stopped: the end of the statement, after its attributes.
  if (covered) c_.warning(MSG_REDECLARED_IGNORED);
  // A position before the start of the enclosing RECORD or GROUP is refused, and allocation goes
  // back where it was.
  if (c_.alloc_offset_ < ctx.start) {
    c_.raise_at(MSG_REDECLARED_FROM_GROUP, statement_token);
    c_.alloc_offset_ = before;
    return;
  }
  // A field counts as dimensioned when it carries DIM itself or lies in a dimensioned group.
  const bool dimensioned = a.dims > 0 || ctx.enclosing_dims > 0;
  const uint32_t offset = c_.alloc_offset_;
  c_.alloc_offset_ += total;

  // SymbolData: pos, then the descriptor pos for arrays, then the type's extras.
  std::vector<uint8_t> data{
      static_cast<uint8_t>(dimensioned ? field.tag + DIMENSIONED_TAG : field.tag)};
  // An undimensioned STRING(10) gets TAG_STRING, its 24-bit position and one length byte of 10.
  append_pos(data, offset);
  if (dimensioned) append_pos(data, NO_POS24);
  if (field.type == FT_DECIMAL) {
    data.push_back(field.int_digits);
    data.push_back(field.places);
  } else if (field.type == FT_STRING) {
    data.push_back(static_cast<uint8_t>(field.length));
  } else if (field.type == FT_PICTURE) {
    append_u16(data, NO_DATA_OFFSET);
  }
  uint16_t data_offset = NO_DATA_OFFSET;
  // Field numbers go, in declaration order, only to uncovered fields; covered ones get 0.
  uint16_t field_number = covered ? 0 : give_field_number();
  if (symbol != NO_NODE) {
    // Only labelled fields get SymbolData and a symbol update. entry.length is the whole array
    // size, capped at 0xFFFF.
    data_offset = append_data(data);
    SymbolEntry entry = c_.symbols_.read(symbol);
    entry.kind = static_cast<uint8_t>(dimensioned ? field.kind + DIMENSIONED_KIND : field.kind);
    entry.data_offset = data_offset;
    entry.position = offset;
    entry.length = static_cast<uint16_t>(std::min<uint32_t>(total, 0xFFFF));
    entry.field_number = field_number;
    c_.symbols_.write(symbol, entry);
    // Adds this field to the labelled count of the enclosing structure when that structure keeps
    // one.
    if (ctx.labelled) ++*ctx.labelled;
  }
  if (!covered) {
    FieldDecl decl;
    decl.name = field_decl_name(label, label ? ctx.prefix + label->text : std::string());
    decl.field_type = field.type;
    // FieldDecl offsets are relative to the record start: a field at 130 in a record starting at
    // 100 has offset 30.
    decl.field_offset = static_cast<uint16_t>(offset - record_start_);
    decl.field_length = static_cast<uint16_t>(field.length);
    decl.int_digits = field.int_digits;
    decl.decimal_places = field.places;
    decl.picture_text = field.picture_text;
    ListNode node = append_decl(encode_field_decl(decl));
    // Dimensioned fields also get ArrayInfo linked to their FieldDecl; unlabelled ones pass
    // NO_DATA_OFFSET there.
    if (dimensioned)
      make_array_info(node, data_offset, symbol, ctx, a, static_cast<uint16_t>(field.length));
  }
  // After OVER, allocation resumes at over_return rather than after the overlaid bytes.
  if (over) c_.alloc_offset_ = a.over_return;
}

// group = [label] GROUP [, PRE(x)] [, DIM(...)] [, OVER(name)] members ( "." | END )
void FileCompiler::compile_group(const Token* label, Context& ctx) {
  const Token statement_token = c_.current();
  const std::string full = label ? ctx.prefix + label->text : std::string();
  ListNode symbol = NO_NODE;
  if (label) {
    bool existed;
    symbol = c_.symbols_.declare(KIND_GROUP, full, existed);
    SymbolEntry entry = c_.symbols_.read(symbol);
    // The group symbol gets a position before its attributes are read; it is set to start once the
    // members are placed.
    entry.position = c_.alloc_offset_;
    c_.symbols_.write(symbol, entry);
  }
  Attributes a;
  // Groups accept PRE, DIM and OVER; the element length is 0 because the group's size is known
  // only after its members.
  read_attributes(A_PRE | A_DIM | A_OVER, a, 0);
  c_.skip_statement();
  // Unlike a field, a group with too many dims is still read, with only its own DIM dropped.
  if (a.dims + ctx.enclosing_dims > MAX_TOTAL_DIMS) {
    c_.raise_at(MSG_TOO_MANY_SUBSCRIPTS, statement_token);
    a.dims = 0;
  }
  const bool over = a.given & A_OVER;
  const uint32_t before = c_.alloc_offset_;
  if (over) c_.alloc_offset_ = a.over_position;
  const bool covered = over || ctx.covered;
  if (covered) c_.warning(MSG_REDECLARED_IGNORED);  // at the end of the GROUP statement
  bool misplaced = false;
  if (c_.alloc_offset_ < ctx.start) {
    // The group is still read, so its members do not end the structure around it.
    c_.raise_at(MSG_REDECLARED_FROM_GROUP, statement_token);
    c_.alloc_offset_ = before;
    misplaced = true;
  }
  const bool dimensioned = a.dims > 0 || ctx.enclosing_dims > 0;
  const uint32_t start = c_.alloc_offset_;
  uint16_t field_number = 0;
  ListNode decl_node = NO_NODE;
  ListNode info_node = NO_NODE;
  // The FieldDecl is appended before the members, so it precedes theirs; its length is written in
  // place afterwards.
  if (!covered && !misplaced) {
    field_number = give_field_number();
    FieldDecl decl;
    decl.name = field_decl_name(label, full);
    decl.field_type = FT_GROUP;
    decl.field_offset = static_cast<uint16_t>(start - record_start_);
    decl_node = append_decl(encode_field_decl(decl));
    if (dimensioned) info_node = make_array_info(decl_node, NO_DATA_OFFSET, symbol, ctx, a, 0);
  }
  Context inner;
  // PRE replaces the prefix for the members; without PRE they keep the enclosing one.
  inner.prefix = a.pre.empty() ? ctx.prefix : a.pre;
  // A covered or misplaced group passes that state on, so its members get no FieldDecl or field
  // number either.
  inner.covered = covered || misplaced;
  // Members link to this group's ArrayInfo when it has one, and to the outer one otherwise.
  inner.enclosing = info_node != NO_NODE ? info_node : ctx.enclosing;
  inner.enclosing_dims = ctx.enclosing_dims + a.dims;
  inner.start = start;
  inner.in_group = true;
  // Counts the group's labelled members, nested ones included, for its SymbolData.
  uint16_t labelled = 0;
  inner.labelled = &labelled;
  // enter_structure throws CompileFatal once the nesting passes MAX_STRUCTURE_DEPTH, and
  // leave_structure undoes its count.
  enter_structure();
  read_members(inner);
  leave_structure();

  // length is one element: what the members allocated from start.
  uint32_t length = c_.alloc_offset_ - start;
  if (length == 0) {
    // Taken as one byte, which the group then occupies, so that it lies
    // inside the structure around it.
    c_.raise_at(MSG_ZERO_LENGTH_GROUP, statement_token);
    length = 1;
    c_.alloc_offset_ = start + 1;
  } else if (length > MAX_STRUCTURE_BYTES) {
    c_.raise_at(MSG_TOO_MUCH_MEMORY, statement_token);
    length = MAX_STRUCTURE_BYTES;
  }
  const uint32_t total = a.element_count() * length;
  // Members allocate one element, so allocation moves to the end of all elements: 10-byte members
  // with DIM(5) end at start + 50. After an error it stays at the end of the first element.
  if (a.dims > 0) {
    if (over && a.over_length < total) {
      c_.raise_at(MSG_OVER_TOO_SHORT, statement_token);
    } else if (total > MAX_STRUCTURE_BYTES) {
      c_.raise_at(MSG_TOO_MUCH_MEMORY, statement_token);
    } else {
      c_.alloc_offset_ = start + total;  // the elements after the first
    }
  } else if (over && a.over_length < length) {
    c_.raise_at(MSG_OVER_TOO_SHORT, statement_token);
  }
  uint16_t data_offset = NO_DATA_OFFSET;
  if (symbol != NO_NODE) {
    // SymbolData of a labelled group holds the tag, its position, a descriptor position when
    // dimensioned, the element length and the labelled-member count.
    std::vector<uint8_t> data{dimensioned ? TAG_DIM_GROUP : TAG_STRUCTURE};
    append_pos(data, start);
    if (dimensioned) append_pos(data, NO_POS24);
    append_u16(data, static_cast<uint16_t>(length));
    append_u16(data, labelled);
    data_offset = append_data(data);
    SymbolEntry entry = c_.symbols_.read(symbol);
    entry.kind = static_cast<uint8_t>(dimensioned ? KIND_GROUP + DIMENSIONED_KIND : KIND_GROUP);
    entry.data_offset = data_offset;
    entry.position = start;
    entry.length = static_cast<uint16_t>(std::min<uint32_t>(total, 0xFFFF));
    entry.field_number = field_number;
    c_.symbols_.write(symbol, entry);
  }
  // The parent counts this group and every labelled member inside it, so a group holding 3
  // labelled fields adds 4.
  if (label && ctx.labelled) *ctx.labelled = static_cast<uint16_t>(*ctx.labelled + 1 + labelled);
  if (decl_node != NO_NODE) {
    // The FieldDecl was appended before the members, so its length is written in place now.
    put_u16(list_element(c_.tables_.decl_list, decl_node) + FIELD_DECL_LENGTH,
            static_cast<uint16_t>(length));
  }
  // The group's ArrayInfo gets the data offset, dims, element length and total now that they are
  // known.
  if (info_node != NO_NODE) finish_group_array(info_node, data_offset, a.dims, length, total);
  if (over) c_.alloc_offset_ = a.over_return;
}

}  // namespace tvor
