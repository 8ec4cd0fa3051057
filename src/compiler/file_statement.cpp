// The wanted FILE and the statements of its own: OWNER, MEMO, KEY and INDEX,
// and RECORD (whose members field_declarations.cpp reads).
#include <cmath>
#include <cstring>

#include "compiler/const_expr.h"
#include "compiler/file_compiler.h"
#include "compiler/names.h"
#include "compiler/string_constant.h"
#include "platform/coding.h"
#include "runtime/text/text_ops.h"

namespace tvor {

// True for the words that open a new top-level section. The FILE readers use it to treat such a
// word as a missing period: they push it back for the caller instead of reporting it as invalid in
// a FILE.
bool starts_section(uint16_t type) {
  switch (type) {
    case KW_FUNCTION:
    case KW_PROCEDURE:
    case KW_CODE:
    case KW_DOS:
    case KW_FILE:
    case KW_MAP:
    case KW_REPORT:
    case KW_SCREEN:
    case KW_TABLE:
      return true;
    default:
      return false;
  }
}

FileCompiler::FileCompiler(Compiler& c) : c_(c) {
  list_init(array_info_list_, ARRAY_INFO_SIZE);
  list_init(pending_key_list_, PENDING_KEY_SIZE);
}

FileCompiler::~FileCompiler() {
  // Each pending key owns its own component list, so those lists are released before the list that
  // holds their handles.
  for (ListNode n = pending_key_list_.first; is_list_node(n); n = list_next(pending_key_list_, n)) {
    PendingKey key = decode_pending_key(list_element(pending_key_list_, n));
    list_release(key.components);
  }
  list_release(pending_key_list_);
  list_release(array_info_list_);
}

// A failed append ends the compile with CompileFatal instead of returning NO_NODE, so callers can
// always use the node they get.
ListNode FileCompiler::append_decl(const std::vector<uint8_t>& record) {
  ListNode node =
      list_append(c_.tables_.decl_list, record.data(), static_cast<uint32_t>(record.size()));
  if (node == NO_NODE) throw CompileFatal{MSG_OUT_OF_MEMORY};
  return node;
}

// file = label FILE [, attributes] statements ( "." | END )
void FileCompiler::compile(const Token& label) {
  // The file's data block is written first: the tag, four NO_DATA_OFFSET slots, then zeros up to
  // FILE_DATA_SIZE. Its offset, file_data_, is what MEMO, KEY and RECORD refer to and patch at
  // FILE_DATA_MEMO and FILE_DATA_RECORD.
  bool existed;
  ListNode file_symbol = c_.symbols_.declare(KIND_FILE, label.text, existed);
  std::vector<uint8_t> data{TAG_FILE};
  for (int i = 0; i < 4; ++i) append_u16(data, NO_DATA_OFFSET);
  data.resize(FILE_DATA_SIZE, 0);
  file_data_ = append_data(data);
  SymbolEntry entry = c_.symbols_.read(file_symbol);
  entry.kind = KIND_FILE;
  entry.data_offset = file_data_;
  c_.symbols_.write(file_symbol, entry);

  // Default name: the label cut to 8 characters with ".DAT".
  std::string default_name;
  // Example: label CUSTOMERS gives "CUSTOMER" and the default "CUSTOMER.DAT". If the cut fails
  // either check, the default stays empty, and a FILE without its own NAME raises INVALID DATA
  // FILENAME.
  std::string cut = label.text.substr(0, 8);
  if (valid_name(cut) == 1 && valid_path(cut + ".DAT") == 1) default_name = cut + ".DAT";

  Attributes a;
  read_attributes(A_CREATE | A_NAME | A_PRE | A_PROTECT | A_RECLAIM, a, 0);
  if (!a.name_is_variable) {
    std::string name = (a.given & A_NAME) && !a.name_bytes.empty() ? a.name_bytes : default_name;
    if (name.empty() || valid_path(name) != 1)
      c_.raise_at(MSG_INVALID_DATA_FILENAME, label);
    else
      decl_.file_name = padded(name, 78);
  }
  if (!a.pre.empty()) {
    file_prefix_ = a.pre;
    // The declaration keeps a.pre without its last character, padded to 3. file_prefix_ keeps the
    // whole text and is put before MEMO and KEY labels.
    decl_.file_prefix = padded(a.pre.substr(0, a.pre.size() - 1), 3);
  }
  // The declaration is appended now so that it has a node. At the end it is re-encoded and copied
  // over that same element with record.size() bytes, so the encoding must not grow between the two
  // calls.
  decl_node_ = append_decl(encode_file_decl(decl_));
  c_.skip_statement();

  enter_structure();
  read_file_statements();
  leave_structure();
  if (!record_done_) c_.error(MSG_FILE_NEEDS_RECORD);
  // Keys must precede RECORD, so their components can only be resolved here, after RECORD has
  // declared its fields.
  finish_keys();
  finish_dims();
  decl_.field_count = c_.field_counter_;
  // The FILE attribute flags are ORed in last, on top of the OWNER and MEMO flags already set on
  // decl_.
  if (a.given & A_RECLAIM) decl_.file_flags |= DECL_FILE_RECLAIM;
  if (a.given & A_PROTECT) decl_.file_flags |= DECL_FILE_PROTECT;
  if (a.given & A_CREATE) decl_.file_flags |= DECL_FILE_CREATE;
  std::vector<uint8_t> record = encode_file_decl(decl_);
  std::memcpy(list_element(c_.tables_.decl_list, decl_node_), record.data(), record.size());
}

// statements = ( [label] statement )* up to "." or END, the end of the
// source, or a word that starts a new section
void FileCompiler::read_file_statements() {
  for (;;) {
    // A negative result means the source ended inside the FILE.
    if (c_.next_token() < 0) {
      c_.error(MSG_PERIOD_MISSING);
      return;
    }
    const Token t = c_.current();
    if (t.type == TOK_END_STMT || t.type == TOK_COMMA) continue;
    if (t.type == TOK_STRUCT_END) return;
    if (t.type == TOK_LABEL) {
      if (int message = check_name(t.text, NameMode::label)) {
        c_.raise_at(message, t);
        // The bad label is reported, and the loop goes on with the tokens that follow it.
        continue;  // the tokens after it are read as statements of their own
      }
      if (!labelled_file_statement(t)) return;
    } else if (!file_statement(t)) {
      return;
    }
  }
}

// labelled = label ( KEY | INDEX | MEMO | RECORD ); false when the FILE ends here
bool FileCompiler::labelled_file_statement(const Token& label) {
  // A negative result ends the FILE; zero, no word after the label, is reported and the FILE goes
  // on.
  int r = c_.next();
  if (r < 0) return false;
  if (r == 0) {
    c_.raise_at(MSG_ONE_LABEL_PER_STATEMENT, label);
    return true;
  }
  const uint16_t word = c_.current().type;
  if (word == KW_KEY || word == KW_INDEX) {
    if (record_done_) {
      c_.error(MSG_MUST_PRECEDE_RECORD);
      c_.skip_statement();
    } else if (keys_ == MAX_KEYS) {
      c_.error(MSG_TOO_MANY_KEYS);
      c_.skip_statement();
    } else {
      compile_key(label, word == KW_INDEX);
    }
  } else if (word == KW_MEMO) {
    if (record_done_) {
      c_.error(MSG_MUST_PRECEDE_RECORD);
      c_.skip_statement();
    } else if (memo_done_) {
      c_.error(MSG_ONCE_PER_FILE);
      c_.skip_statement();
    } else {
      compile_memo(label);
    }
  } else if (word == KW_RECORD) {
    if (record_done_) {
      c_.error(MSG_ONCE_PER_FILE);
      c_.skip_statement();
    } else {
      compile_record(&label);
    }
  } else if (word == KW_OWNER) {
    c_.error(MSG_LABEL_NOT_ALLOWED);  // at OWNER, the statement that cannot have one
    c_.skip_statement();
  } else if (starts_section(word)) {
    // The label and the word go back to the caller.
    c_.error(MSG_PERIOD_MISSING);
    // Both the word and the label are pushed back, so the caller, seeing false, reads the new
    // section from its label.
    c_.unread();
    c_.unread();
    return false;
  } else {
    c_.error(MSG_INVALID_IN_FILE);
    c_.skip_statement();
  }
  return true;
}

// unlabelled = OWNER | RECORD; false when the FILE ends here
bool FileCompiler::file_statement(const Token& word) {
  if (word.type == KW_KEY || word.type == KW_INDEX || word.type == KW_MEMO) {
    c_.error(MSG_LABEL_REQUIRED);
    c_.skip_statement();
  } else if (word.type == KW_OWNER) {
    if (owner_done_) {
      c_.error(MSG_ONCE_PER_FILE);
      c_.skip_statement();
    } else {
      compile_owner();
    }
  } else if (word.type == KW_RECORD) {
    if (record_done_) {
      c_.error(MSG_ONCE_PER_FILE);
      c_.skip_statement();
    } else {
      compile_record(nullptr);
    }
  } else if (starts_section(word.type)) {
    c_.error(MSG_PERIOD_MISSING);
    c_.unread();
    return false;
  } else {
    c_.error(MSG_INVALID_IN_FILE);
    c_.skip_statement();
  }
  return true;
}

// owner = OWNER "(" ( string | name ) ")" [, ENCRYPT]
void FileCompiler::compile_owner() {
  // The owner is either a string constant, kept as bytes with owner_len set to their count (for
  // example 'ABC' gives 3), or a name, kept as text with owner_len 0.
  if (!open_paren() || c_.next_operand(false, true) <= 0) {
    c_.skip_statement();
    return;
  }
  const Token t = c_.current();
  if (t.type == TOK_STRING || t.type == TOK_PRINT) {
    Compiler::StringPieces pieces = c_.read_string_pieces();
    if (!pieces.ok) {
      c_.raise_at(MSG_INVALID_STRING_CONSTANT, pieces.fault);
      c_.skip_statement();
      return;
    }
    // owner_id is padded to 255 bytes, so a longer constant cannot be stored.
    if (pieces.bytes.size() > 255) {
      c_.raise_at(MSG_STRING_TOO_LONG, t);
      c_.skip_statement();
      return;
    }
    decl_.owner_id = padded(pieces.bytes, 255, '\0');
    decl_.owner_len = static_cast<uint16_t>(pieces.bytes.size());
  } else if (int message =
                 t.is_word() ? check_name(t.text, NameMode::general) : MSG_NAME_NEEDS_LETTER) {
    c_.error(message);
    c_.skip_statement();
    return;
  } else {
    decl_.owner_id = padded(t.text, 255, '\0');
    decl_.owner_len = 0;
  }
  // Without ')' neither owner_done_ nor any flag is set, so a later OWNER is not refused as a
  // duplicate.
  if (!close_paren()) {
    c_.skip_statement();
    return;
  }
  Attributes a;
  read_attributes(A_ENCRYPT, a, 0);
  c_.skip_statement();
  owner_done_ = true;
  decl_.file_flags |= DECL_FILE_OWNER;
  if (a.given & A_ENCRYPT) decl_.file_flags |= DECL_FILE_ENCRYPT;
}

// memo = label MEMO "(" length ")"
void FileCompiler::compile_memo(const Token& label) {
  // memo_done_ is set before any check, so a second MEMO is refused even when this one fails.
  memo_done_ = true;
  bool existed;
  ListNode symbol = c_.symbols_.declare(KIND_MEMO, file_prefix_ + label.text, existed);
  if (!open_paren()) {
    c_.skip_statement();
    return;
  }
  double value = 0;
  // The length must be a whole number from 1 to MAX_MEMO: MEMO(12.5) and MEMO(0) both give INVALID
  // MEMO STATEMENT.
  bool ok = c_.next_operand(false, true) == 1 && c_.current().type == TOK_NUMBER &&
            read_number_text(c_.current().text, value) && value == std::trunc(value) &&
            value >= 1 && value <= MAX_MEMO;
  if (!ok) {
    c_.error(MSG_INVALID_MEMO_STATEMENT);
    c_.skip_statement();
    return;
  }
  const bool closed = close_paren();
  // The statement is skipped in either case; a missing ')' leaves nothing recorded, though the
  // symbol is already declared.
  c_.skip_statement();
  if (!closed) return;
  // Memo block: tag, three zero bytes, length, the file's data offset, then zeros to 18 bytes. Its
  // offset is written into the file block at FILE_DATA_MEMO.
  std::vector<uint8_t> data{TAG_MEMO, 0, 0, 0};
  append_u16(data, static_cast<uint16_t>(value));
  append_u16(data, file_data_);
  data.resize(18, 0);
  uint16_t memo_data = append_data(data);
  uint8_t offset[2];
  put_u16(offset, memo_data);
  c_.symbol_data_.write(static_cast<uint16_t>(file_data_ + FILE_DATA_MEMO), offset, 2);
  SymbolEntry entry = c_.symbols_.read(symbol);
  entry.kind = KIND_MEMO;
  entry.data_offset = memo_data;
  entry.length = static_cast<uint16_t>(value);
  c_.symbols_.write(symbol, entry);
  decl_.memo_size = static_cast<uint16_t>(value);
  decl_.memo_label = padded(label.text, 16);
  decl_.file_flags |= DECL_FILE_MEMO;
}

// key = label ( KEY | INDEX ) "(" component ( "," component )* ")" [, attributes]
// (DUP, NOCASE, OPT; INDEX without DUP). The components are resolved when the
// FILE ends (finish_keys).
void FileCompiler::compile_key(const Token& label, bool index) {
  bool existed;
  ListNode symbol =
      c_.symbols_.declare(index ? KIND_INDEX : KIND_KEY, file_prefix_ + label.text, existed);
  // A label already declared is refused before anything is read, and the key is not counted.
  if (existed) {
    c_.raise_at(MSG_DUPLICATED_KEY_LABEL, label);
    c_.skip_statement();
    return;
  }
  if (!open_paren()) {
    c_.skip_statement();
    return;
  }
  std::vector<Token> parts;
  // On failure the component reader has already reported and handled the statement, so the key is
  // neither counted nor queued.
  if (!read_key_components(parts)) return;
  Attributes a;
  // DUP is offered only to KEY; the INDEX mask leaves it out.
  read_attributes((index ? 0u : static_cast<uint32_t>(A_DUP)) | A_NOCASE | A_OPT, a, 0);
  c_.skip_statement();

  uint8_t flags = index ? DECL_KEY_INDEX : 0;
  if (a.given & A_DUP) flags |= DECL_KEY_DUP;
  if (a.given & A_NOCASE) flags |= DECL_KEY_NOCASE;
  // The flag marks the absence of OPT.
  if (!(a.given & A_OPT)) flags |= DECL_KEY_NOT_OPT;

  // Key block: tag, NO_POS24, a byte 1, a zero word, the file's data offset, the component count,
  // then one NO_DATA_OFFSET slot per component.
  std::vector<uint8_t> data{TAG_KEY};
  append_pos(data, NO_POS24);
  data.push_back(1);
  append_u16(data, 0);
  append_u16(data, file_data_);
  data.push_back(static_cast<uint8_t>(parts.size()));
  for (size_t i = 0; i < parts.size(); ++i) append_u16(data, NO_DATA_OFFSET);
  uint16_t key_data = append_data(data);
  SymbolEntry entry = c_.symbols_.read(symbol);
  entry.kind = index ? KIND_INDEX : KIND_KEY;
  entry.data_offset = key_data;
  c_.symbols_.write(symbol, entry);
  ++keys_;
  ++decl_.key_count;
  add_pending_key(flags, key_data, label, parts);
}

// The components up to ')'; false (message raised, statement left) when the
// list is not closed or holds something that is not a name.
bool FileCompiler::read_key_components(std::vector<Token>& parts) {
  // Commas are skipped wherever they stand, so "(A,,B)" gives two components. Names beyond
  // MAX_KEY_PARTS are reported once and dropped, and reading goes on to ')'.
  bool too_many = false;
  for (;;) {
    int r = c_.next();
    if (r < 0) return false;
    // Zero means the statement ended before ')'.
    if (r == 0) {
      c_.error(parts.empty() ? MSG_KEY_NEEDS_NAMES : MSG_NEED_RPAREN);
      return false;
    }
    const Token t = c_.current();
    if (t.type == TOK_RPAREN) {
      if (!parts.empty()) return true;
      c_.error(MSG_KEY_NEEDS_NAMES);
      c_.skip_statement();
      return false;
    }
    if (t.type == TOK_COMMA) continue;
    if (int message = t.is_word() ? check_name(t.text, NameMode::general) : MSG_NAME_NEEDS_LETTER) {
      c_.error(message);
      c_.skip_statement();
      return false;
    }
    if (parts.size() == MAX_KEY_PARTS) {
      if (!too_many) c_.error(MSG_TOO_MANY_KEY_PARTS);
      too_many = true;
      continue;
    }
    parts.push_back(t);
  }
}

void FileCompiler::add_pending_key(uint8_t flags, uint16_t key_data, const Token& label,
                                   const std::vector<Token>& parts) {
  PendingKey key;
  key.flags = flags;
  key.file_data = file_data_;
  key.key_data = key_data;
  key.label = label;
  list_init(key.components);
  for (const Token& part : parts) {
    // Until the record is in pending_key_list_, the component list belongs to nobody else, so it
    // is released here before throwing; after that the destructor releases it.
    if (append_key_component(key.components, part) == NO_NODE) {
      list_release(key.components);
      throw CompileFatal{MSG_OUT_OF_MEMORY};
    }
  }
  uint8_t record[PENDING_KEY_SIZE];
  encode_pending_key(key, record);
  if (list_append(pending_key_list_, record) == NO_NODE) {
    list_release(key.components);
    throw CompileFatal{MSG_OUT_OF_MEMORY};
  }
}

// record = [label] RECORD [, PRE(x)] members ( "." | END )
void FileCompiler::compile_record(const Token* label) {
  // record_done_ is set at once, so any later KEY, INDEX or MEMO in this FILE is refused as coming
  // after RECORD.
  record_done_ = true;
  ListNode symbol = NO_NODE;
  if (label) {
    bool existed;
    symbol = c_.symbols_.declare(KIND_RECORD, label->text, existed);
    SymbolEntry entry = c_.symbols_.read(symbol);
    entry.kind = KIND_RECORD;
    entry.position = c_.alloc_offset_;
    c_.symbols_.write(symbol, entry);
  }
  Attributes a;
  read_attributes(A_PRE, a, 0);
  c_.skip_statement();
  Context ctx;
  // Members take RECORD's own PRE if given, otherwise the FILE's.
  ctx.prefix = a.pre.empty() ? file_prefix_ : a.pre;
  ctx.start = c_.alloc_offset_;
  record_start_ = c_.alloc_offset_;
  uint16_t labelled = 0;
  // read_members counts the labelled members through this pointer.
  ctx.labelled = &labelled;
  enter_structure();
  read_members(ctx);
  leave_structure();
  // The size is the growth of alloc_offset_ over the members. Zero or oversize is reported but
  // still recorded, clamped: 70000 bytes give 65535.
  uint32_t size = c_.alloc_offset_ - ctx.start;
  if (size == 0) c_.error(MSG_ZERO_LENGTH_STRUCTURE);
  if (size > MAX_STRUCTURE_BYTES) c_.error(MSG_TOO_MUCH_MEMORY);
  uint16_t size16 = static_cast<uint16_t>(std::min<uint32_t>(size, 0xFFFF));
  std::vector<uint8_t> data{TAG_STRUCTURE};
  append_pos(data, ctx.start);
  append_u16(data, size16);
  append_u16(data, labelled);
  uint16_t record_data = append_data(data);
  if (symbol != NO_NODE) {
    SymbolEntry entry = c_.symbols_.read(symbol);
    entry.data_offset = record_data;
    entry.length = size16;
    c_.symbols_.write(symbol, entry);
  }
  uint8_t offset[2];
  put_u16(offset, record_data);
  // Patches the file block's FILE_DATA_RECORD slot with the record block's offset.
  c_.symbol_data_.write(static_cast<uint16_t>(file_data_ + FILE_DATA_RECORD), offset, 2);
  decl_.record_size = size16;
  // Without a label or a PRE, the fields are filled with NUL bytes, 16 and 3 of them.
  decl_.record_label = label ? padded(label->text, 16) : std::string(16, '\0');
  decl_.record_prefix =
      a.pre.empty() ? std::string(3, '\0') : padded(a.pre.substr(0, a.pre.size() - 1), 3);
}

void Compiler::compile_file(const Token& label) {
  // One FileCompiler per FILE; its destructor releases the lists even when CompileFatal leaves
  // compile.
  FileCompiler file(*this);
  file.compile(label);
}

}  // namespace tvor
