// Data declarations: the wanted FILE with its OWNER, KEY, INDEX, MEMO and
// RECORD, the field declarations and GROUPs, their attributes, and the key
// and dimension finishing steps.
#include "compiler/declarations.h"

#include <cmath>
#include <cstring>

#include "compiler/compile_state.h"
#include "compiler/const_expr.h"
#include "compiler/decl_tables.h"
#include "compiler/names.h"
#include "compiler/string_constant.h"
#include "values/picture.h"

namespace tvor {
namespace {

constexpr uint32_t MAX_STRUCTURE_BYTES = 65520;
constexpr int MAX_KEYS = 255;
constexpr int MAX_KEY_PARTS = 245;
constexpr uint16_t MAX_MEMO = 65520;

// Symbol kinds and SymbolData tags.
constexpr uint8_t KIND_FILE = 35, KIND_RECORD = 36, KIND_KEY = 37, KIND_INDEX = 38,
                  KIND_MEMO = 39, KIND_GROUP = 11, DIMENSIONED_KIND = 15;
constexpr uint8_t TAG_STRUCTURE = 21, TAG_DIM_GROUP = 29, TAG_FILE = 37, TAG_KEY = 39,
                  TAG_MEMO = 41;
constexpr uint32_t NO_POS24 = 0xFFFFFF;

void put16(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}
uint16_t get16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }
void put32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t get32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0] | at[1] << 8 | at[2] << 16) | static_cast<uint32_t>(at[3]) << 24;
}
// A 24-bit data-space position: its high byte, then its low 16 bits.
void put_pos(std::vector<uint8_t>& r, uint32_t pos) {
  r.push_back(static_cast<uint8_t>(pos >> 16));
  r.push_back(static_cast<uint8_t>(pos));
  r.push_back(static_cast<uint8_t>(pos >> 8));
}
void put_u16(std::vector<uint8_t>& r, uint16_t v) {
  r.push_back(static_cast<uint8_t>(v));
  r.push_back(static_cast<uint8_t>(v >> 8));
}

bool over_kind(uint8_t kind) {
  return (kind >= 4 && kind <= 11) || (kind >= 19 && kind <= 26) || kind == 36 || kind == 39 ||
         kind == 2 || (kind >= 29 && kind <= 33) || kind == 41 || kind == 42;
}

bool starts_section(uint16_t type) {
  switch (type) {
    case KW_FUNCTION: case KW_PROCEDURE: case KW_CODE: case KW_DOS: case KW_FILE: case KW_MAP:
    case KW_REPORT: case KW_SCREEN: case KW_TABLE:
      return true;
    default:
      return false;
  }
}

bool field_statement(uint16_t type) {
  switch (type) {
    case KW_BYTE: case KW_DECIMAL: case KW_GROUP: case KW_LONG: case KW_REAL: case KW_SHORT:
    case KW_STRING:
      return true;
    default:
      return false;
  }
}

std::string padded(std::string text, size_t width, char pad = ' ') {
  text.resize(width, pad);
  return text;
}

}  // namespace

void encode_array_info(const ArrayInfo& a, uint8_t* r) {
  put32(r, a.field_decl);
  put16(r + 4, a.data_offset);
  put32(r + 6, a.symbol);
  put32(r + 10, a.enclosing);
  put32(r + 14, a.descriptor_position);
  put16(r + 18, a.array_bytes);
  r[20] = a.own_dims;
  for (int i = 0; i < 4; ++i) {
    put16(r + 21 + 2 * i, a.counts[i]);
    put16(r + 29 + 2 * i, a.strides[i]);
  }
}

ArrayInfo decode_array_info(const uint8_t* r) {
  ArrayInfo a;
  a.field_decl = get32(r);
  a.data_offset = get16(r + 4);
  a.symbol = get32(r + 6);
  a.enclosing = get32(r + 10);
  a.descriptor_position = get32(r + 14);
  a.array_bytes = get16(r + 18);
  a.own_dims = r[20];
  for (int i = 0; i < 4; ++i) {
    a.counts[i] = get16(r + 21 + 2 * i);
    a.strides[i] = get16(r + 29 + 2 * i);
  }
  return a;
}

namespace {

// Attributes a statement may carry.
enum Attribute : uint32_t {
  A_CREATE = 1, A_PROTECT = 2, A_RECLAIM = 4, A_ENCRYPT = 8, A_DUP = 16, A_NOCASE = 32,
  A_OPT = 64, A_DIM = 128, A_NAME = 256, A_PRE = 512, A_OVER = 1024,
};

struct Attributes {
  uint32_t given = 0;
  int dims = 0;
  std::array<uint32_t, 4> counts{};
  bool name_is_variable = false;
  std::string name_bytes;
  std::string pre;  // with its colon
  uint16_t over_length = 0;
  uint32_t over_position = 0;
  uint32_t over_return = 0;
};

// Where a member declaration stands.
struct Context {
  std::string prefix;       // with colon, or empty
  bool covered = false;     // inside a GROUP that carries OVER
  ListNode enclosing = NO_NODE;  // ArrayInfo of the enclosing dimensioned group
  int enclosing_dims = 0;
  uint32_t start = 0;       // start of the enclosing RECORD or GROUP
  bool in_group = false;
  uint16_t* labelled = nullptr;  // labelled-field count of the enclosing structure
};

enum class MembersEnd { closed, new_section, source_ended };

class FileCompiler {
 public:
  explicit FileCompiler(Compiler& c) : c_(c) {
    list_init(array_info_list_, ARRAY_INFO_SIZE);
    list_init(pending_key_list_, PENDING_KEY_SIZE);
  }
  ~FileCompiler() {
    for (ListNode n = pending_key_list_.first; is_list_node(n);
         n = list_next(pending_key_list_, n))
      release_components(n);
    list_release(pending_key_list_);
    list_release(array_info_list_);
  }

  void compile(const Token& label);

 private:
  // ---- helpers ----
  uint16_t append_data(const std::vector<uint8_t>& bytes) {
    return c_.symbol_data_.append(bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  void enter_structure() {
    if (++c_.structure_depth_ > MAX_STRUCTURE_DEPTH) throw CompileFatal{MSG_TOO_DEEP};
  }
  void leave_structure() { --c_.structure_depth_; }
  uint16_t give_field_number() {
    if (c_.field_counter_ == 0xFFFF) throw CompileFatal{MSG_OUT_OF_MEMORY};
    return ++c_.field_counter_;
  }
  ListNode append_decl(const std::vector<uint8_t>& record) {
    ListNode node = list_append(c_.tables_.decl_list, record.data(),
                                static_cast<uint32_t>(record.size()));
    if (node == NO_NODE) throw CompileFatal{MSG_OUT_OF_MEMORY};
    return node;
  }
  template <class List, class... Args>
  ListNode append_or_fail(List& list, Args... args) {
    ListNode node = list_append(list, args...);
    if (node == NO_NODE) throw CompileFatal{MSG_OUT_OF_MEMORY};
    return node;
  }
  // Passes over "(" or raises 4; false when missing.
  bool open_paren() {
    if (c_.expect(TOK_LPAREN, 4) == 1) return true;
    return false;
  }
  bool close_paren() { return c_.expect(TOK_RPAREN, 6) == 1; }
  void release_components(ListNode pending) {
    VariableList list;
    std::memcpy(&list, list_element(pending_key_list_, pending) + 269, sizeof list);
    list_release(list);
  }

  // ---- statements ----
  void read_attributes(uint32_t accepted, Attributes& a, uint32_t element_length);
  void read_dim(Attributes& a, uint32_t element_length);
  void read_name(Attributes& a);
  void read_pre(Attributes& a);
  void read_over(Attributes& a);
  void compile_owner();
  void compile_memo(const Token& label);
  void compile_key(const Token& label, bool index);
  void compile_record(const Token* label);
  MembersEnd read_members(Context& ctx);
  void compile_field(uint16_t statement, const Token* label, Context& ctx);
  void compile_group(const Token* label, Context& ctx);
  ListNode make_array_info(ListNode field_decl, uint16_t data_offset, ListNode symbol,
                           const Context& ctx, const Attributes& a, uint16_t element_length);
  void finish_keys();
  void finish_dims();

  Compiler& c_;
  FileDecl decl_;
  ListNode decl_node_ = NO_NODE;
  uint16_t file_data_ = 0;
  std::string file_prefix_;  // with colon
  bool record_done_ = false;
  bool memo_done_ = false;
  bool owner_done_ = false;
  int keys_ = 0;
  uint32_t record_start_ = 0;
  FixedList array_info_list_;
  FixedList pending_key_list_;
};

// ---- attributes ----

void FileCompiler::read_attributes(uint32_t accepted, Attributes& a, uint32_t element_length) {
  bool complained = false;
  for (;;) {
    int r = c_.next();
    if (r <= 0) {
      if (r == 0) c_.unread();
      return;
    }
    const Token t = c_.current();
    if (t.type == TOK_COMMA) continue;
    uint32_t which = 0;
    switch (t.type) {
      case KW_CREATE: which = A_CREATE; break;
      case KW_PROTECT: which = A_PROTECT; break;
      case KW_RECLAIM: which = A_RECLAIM; break;
      case KW_ENCRYPT: which = A_ENCRYPT; break;
      case KW_DUP: which = A_DUP; break;
      case KW_NOCASE: which = A_NOCASE; break;
      case KW_OPT: which = A_OPT; break;
      case KW_DIM: which = A_DIM; break;
      case KW_NAME: which = A_NAME; break;
      case KW_PRE: which = A_PRE; break;
      case KW_OVER: which = A_OVER; break;
      default: break;
    }
    if (!(which & accepted)) {
      if (!complained) c_.error(12);
      complained = true;
      continue;
    }
    complained = false;
    Attributes scratch;
    Attributes& into = (a.given & which) ? scratch : a;
    if (a.given & which) c_.error(11);
    into.given |= which;
    if (which == A_DIM) read_dim(into, element_length);
    if (which == A_NAME) read_name(into);
    if (which == A_PRE) read_pre(into);
    if (which == A_OVER) read_over(into);
  }
}

// DIM(count[,count[,count[,count]]])
void FileCompiler::read_dim(Attributes& a, uint32_t element_length) {
  if (!open_paren()) return;
  a.dims = 0;
  for (;;) {
    int r = c_.next();
    if (r <= 0) {
      if (r == 0) {
        c_.error(6);
        c_.unread();
      }
      break;
    }
    const Token& t = c_.current();
    if (t.type == TOK_RPAREN) break;
    if (t.type == TOK_COMMA) continue;
    if (t.type != TOK_NUMBER) {
      c_.error(58);
      continue;
    }
    double value;
    if (!c_.check_number(t, Compiler::Width::long_, value)) continue;
    if (value < 1) {
      c_.error(58);
      continue;
    }
    if (a.dims == 4) {
      c_.error(59);
      continue;
    }
    a.counts[static_cast<size_t>(a.dims++)] = static_cast<uint32_t>(value);
  }
  if (a.dims == 0) {
    c_.error(60);
    a.given &= ~A_DIM;
    return;
  }
  double total = std::max<uint32_t>(element_length, 1);
  for (int i = 0; i < a.dims; ++i) total *= a.counts[static_cast<size_t>(i)];
  if (total > MAX_STRUCTURE_BYTES) {
    c_.error(61);
    a.dims = 0;
    a.given &= ~A_DIM;
  }
}

// NAME('file' or name)
void FileCompiler::read_name(Attributes& a) {
  if (!open_paren()) return;
  if (c_.next_operand(false, true) <= 0) return;
  const Token t = c_.current();
  if (t.type == TOK_STRING || t.type == TOK_PRINT) {
    Compiler::StringPieces pieces = c_.read_string_pieces();
    if (!pieces.ok) {
      c_.raise_at(101, pieces.fault);
    } else if (pieces.bytes.size() > 78) {
      c_.raise_at(35, t);
    } else {
      std::string name = pieces.bytes;
      rtrim(name);
      if (valid_path(name) == 1 && name_part(name).find('.') == std::string::npos)
        name += ".DAT";
      if (valid_path(name) != 1 || encode_string(name).size() > 256) {
        c_.raise_at(101, t);
      } else {
        a.name_bytes = name;
        a.name_is_variable = false;
      }
    }
  } else if (int message = check_name(t.text, NameMode::general); !t.is_word() || message) {
    c_.error(message ? message : 33);
  } else {
    a.name_is_variable = true;
  }
  close_paren();
}

// PRE(x)
void FileCompiler::read_pre(Attributes& a) {
  if (!open_paren()) return;
  if (c_.next_operand(false, true) <= 0) return;
  const Token t = c_.current();
  int message = t.is_word() ? check_name(t.text, NameMode::label) : 33;
  if (message) {
    c_.error(message);
  } else if (t.text.size() > 3) {
    c_.error(42);
  } else {
    a.pre = t.text + ":";
  }
  close_paren();
}

// OVER(name)
void FileCompiler::read_over(Attributes& a) {
  a.given &= ~A_OVER;
  if (!open_paren()) return;
  if (c_.next_operand(false, true) <= 0) return;
  const Token t = c_.current();
  int message = t.is_word() ? check_name(t.text, NameMode::general) : 33;
  if (message) {
    c_.error(message);
    close_paren();
    return;
  }
  if (!close_paren()) return;
  bool ambiguous = false;
  ListNode node = c_.symbols_.look_up(t.text, ambiguous);
  if (ambiguous) c_.raise_at(24, t);
  if (node == NO_NODE) {
    c_.raise_at(87, t);
    return;
  }
  SymbolEntry entry = c_.symbols_.read(node);
  if (entry.doubly_defined) c_.raise_at(160, t);
  if (!over_kind(entry.kind) || entry.position == NO_POSITION) {
    c_.raise_at(1, t);
    return;
  }
  a.given |= A_OVER;
  a.over_length = entry.length;
  a.over_position = entry.position;
  a.over_return = c_.alloc_offset_;
}

// ---- FILE ----

void FileCompiler::compile(const Token& label) {
  bool existed;
  ListNode file_symbol = c_.symbols_.declare(KIND_FILE, label.text, existed);
  std::vector<uint8_t> data{TAG_FILE};
  for (int i = 0; i < 4; ++i) put_u16(data, 0xFFFF);
  data.insert(data.end(), 3, 0);
  file_data_ = append_data(data);
  SymbolEntry entry = c_.symbols_.read(file_symbol);
  entry.kind = KIND_FILE;
  entry.data_offset = file_data_;
  c_.symbols_.write(file_symbol, entry);

  // Default name: the label cut to 8 characters with ".DAT".
  std::string default_name;
  std::string cut = label.text.substr(0, 8);
  if (valid_name(cut) == 1 && valid_path(cut + ".DAT") == 1) default_name = cut + ".DAT";

  Attributes a;
  read_attributes(A_CREATE | A_NAME | A_PRE | A_PROTECT | A_RECLAIM, a, 0);
  if (!a.name_is_variable) {
    std::string name = (a.given & A_NAME) && !a.name_bytes.empty() ? a.name_bytes : default_name;
    if (name.empty() || valid_path(name) != 1)
      c_.raise_at(101, label);
    else
      decl_.file_name = padded(name, 78);
  }
  if (!a.pre.empty()) {
    file_prefix_ = a.pre;
    decl_.file_prefix = padded(a.pre.substr(0, a.pre.size() - 1), 3);
  }
  decl_node_ = append_decl(encode_file_decl(decl_));
  c_.skip_statement();

  enter_structure();
  for (;;) {
    if (c_.next_token() < 0) {
      c_.error(163);
      break;
    }
    const Token t = c_.current();
    if (t.type == TOK_END_STMT || t.type == TOK_COMMA) continue;
    if (t.type == TOK_STRUCT_END) break;
    if (t.type == TOK_LABEL) {
      if (int message = check_name(t.text, NameMode::label)) {
        c_.raise_at(message, t);
        continue;  // the tokens after it are read as statements of their own
      }
      int r = c_.next();
      if (r < 0) break;
      if (r == 0) {
        c_.raise_at(27, t);
        continue;
      }
      const uint16_t word = c_.current().type;
      if (word == KW_KEY || word == KW_INDEX) {
        if (record_done_) {
          c_.error(97);
          c_.skip_statement();
        } else if (keys_ == MAX_KEYS) {
          c_.error(52);
          c_.skip_statement();
        } else {
          compile_key(t, word == KW_INDEX);
        }
      } else if (word == KW_MEMO) {
        if (record_done_) {
          c_.error(97);
          c_.skip_statement();
        } else if (memo_done_) {
          c_.error(96);
          c_.skip_statement();
        } else {
          compile_memo(t);
        }
      } else if (word == KW_RECORD) {
        if (record_done_) {
          c_.error(96);
          c_.skip_statement();
        } else {
          compile_record(&t);
        }
      } else if (word == KW_OWNER) {
        c_.raise_at(53, t);
        c_.skip_statement();
      } else if (starts_section(word)) {
        c_.error(163);
        c_.unread();
        c_.unread();
        break;
      } else {
        c_.error(94);
        c_.skip_statement();
      }
      continue;
    }
    if (t.type == KW_KEY || t.type == KW_INDEX || t.type == KW_MEMO) {
      c_.error(70);
      c_.skip_statement();
    } else if (t.type == KW_OWNER) {
      if (owner_done_) {
        c_.error(96);
        c_.skip_statement();
      } else {
        compile_owner();
      }
    } else if (t.type == KW_RECORD) {
      if (record_done_) {
        c_.error(96);
        c_.skip_statement();
      } else {
        compile_record(nullptr);
      }
    } else if (starts_section(t.type)) {
      c_.error(163);
      c_.unread();
      break;
    } else {
      c_.error(94);
      c_.skip_statement();
    }
  }
  leave_structure();
  if (!record_done_) c_.error(29);
  finish_keys();
  finish_dims();
  decl_.field_count = c_.field_counter_;
  if (a.given & A_RECLAIM) decl_.file_flags |= DECL_FILE_RECLAIM;
  if (a.given & A_PROTECT) decl_.file_flags |= DECL_FILE_PROTECT;
  if (a.given & A_CREATE) decl_.file_flags |= DECL_FILE_CREATE;
  std::vector<uint8_t> record = encode_file_decl(decl_);
  std::memcpy(list_element(c_.tables_.decl_list, decl_node_), record.data(), record.size());
}

// OWNER('text' or name)[,ENCRYPT]
void FileCompiler::compile_owner() {
  if (!open_paren()) {
    c_.skip_statement();
    return;
  }
  if (c_.next_operand(false, true) <= 0) {
    c_.skip_statement();
    return;
  }
  const Token t = c_.current();
  if (t.type == TOK_STRING || t.type == TOK_PRINT) {
    Compiler::StringPieces pieces = c_.read_string_pieces();
    if (!pieces.ok) {
      c_.raise_at(174, pieces.fault);
      c_.skip_statement();
      return;
    }
    if (pieces.bytes.size() > 255) {
      c_.raise_at(35, t);
      c_.skip_statement();
      return;
    }
    decl_.owner_id = padded(pieces.bytes, 255, '\0');
    decl_.owner_len = static_cast<uint16_t>(pieces.bytes.size());
  } else if (int message = t.is_word() ? check_name(t.text, NameMode::general) : 33) {
    c_.error(message);
    c_.skip_statement();
    return;
  } else {
    decl_.owner_id = padded(t.text, 255, '\0');
    decl_.owner_len = 0;
  }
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

// label MEMO(length)
void FileCompiler::compile_memo(const Token& label) {
  memo_done_ = true;
  bool existed;
  ListNode symbol = c_.symbols_.declare(KIND_MEMO, file_prefix_ + label.text, existed);
  if (!open_paren()) {
    c_.skip_statement();
    return;
  }
  double value = 0;
  bool ok = c_.next_operand(false, true) == 1 && c_.current().type == TOK_NUMBER &&
            read_number_text(c_.current().text, value) && value == std::trunc(value) &&
            value >= 1 && value <= MAX_MEMO;
  if (!ok) {
    c_.error(208);
    c_.skip_statement();
    return;
  }
  const bool closed = close_paren();
  c_.skip_statement();
  if (!closed) return;
  std::vector<uint8_t> data{TAG_MEMO, 0, 0, 0};
  put_u16(data, static_cast<uint16_t>(value));
  put_u16(data, file_data_);
  data.resize(18, 0);
  uint16_t memo_data = append_data(data);
  uint8_t offset[2];
  put16(offset, memo_data);
  c_.symbol_data_.write(static_cast<uint16_t>(file_data_ + 7), offset, 2);
  SymbolEntry entry = c_.symbols_.read(symbol);
  entry.kind = KIND_MEMO;
  entry.data_offset = memo_data;
  entry.length = static_cast<uint16_t>(value);
  c_.symbols_.write(symbol, entry);
  decl_.memo_size = static_cast<uint16_t>(value);
  decl_.memo_label = padded(label.text, 16);
  decl_.file_flags |= DECL_FILE_MEMO;
}

// label KEY(component[,component...])[,DUP][,NOCASE][,OPT]; INDEX without DUP.
void FileCompiler::compile_key(const Token& label, bool index) {
  bool existed;
  ListNode symbol =
      c_.symbols_.declare(index ? KIND_INDEX : KIND_KEY, file_prefix_ + label.text, existed);
  if (existed) {
    c_.raise_at(95, label);
    c_.skip_statement();
    return;
  }
  if (!open_paren()) {
    c_.skip_statement();
    return;
  }
  std::vector<Token> parts;
  bool too_many = false;
  for (;;) {
    int r = c_.next();
    if (r < 0) return;
    if (r == 0) {
      c_.error(parts.empty() ? 103 : 6);
      return;
    }
    const Token t = c_.current();
    if (t.type == TOK_RPAREN) {
      if (parts.empty()) {
        c_.error(103);
        c_.skip_statement();
        return;
      }
      break;
    }
    if (t.type == TOK_COMMA) continue;
    if (int message = t.is_word() ? check_name(t.text, NameMode::general) : 33) {
      c_.error(message);
      c_.skip_statement();
      return;
    }
    if (parts.size() == MAX_KEY_PARTS) {
      if (!too_many) c_.error(175);
      too_many = true;
      continue;
    }
    parts.push_back(t);
  }
  Attributes a;
  read_attributes((index ? 0u : static_cast<uint32_t>(A_DUP)) | A_NOCASE | A_OPT, a, 0);
  c_.skip_statement();

  uint8_t flags = index ? DECL_KEY_INDEX : 0;
  if (a.given & A_DUP) flags |= DECL_KEY_DUP;
  if (a.given & A_NOCASE) flags |= DECL_KEY_NOCASE;
  if (!(a.given & A_OPT)) flags |= DECL_KEY_NOT_OPT;

  std::vector<uint8_t> data{TAG_KEY};
  put_pos(data, NO_POS24);
  data.push_back(1);
  put_u16(data, 0);
  put_u16(data, file_data_);
  data.push_back(static_cast<uint8_t>(parts.size()));
  for (size_t i = 0; i < parts.size(); ++i) put_u16(data, 0xFFFF);
  uint16_t key_data = append_data(data);
  SymbolEntry entry = c_.symbols_.read(symbol);
  entry.kind = index ? KIND_INDEX : KIND_KEY;
  entry.data_offset = key_data;
  c_.symbols_.write(symbol, entry);
  ++keys_;
  ++decl_.key_count;

  uint8_t record[PENDING_KEY_SIZE] = {};
  record[0] = flags;
  put16(record + 1, file_data_);
  put16(record + 3, key_data);
  encode_token(label, record + 5);
  VariableList components;
  list_init(components);
  for (const Token& part : parts) {
    uint8_t slot[TOKEN_SLOT_SIZE];
    encode_token(part, slot);
    uint32_t size = 8 + static_cast<uint32_t>(strnlen(reinterpret_cast<char*>(slot + 8), 255)) + 1;
    if (list_append(components, slot, size) == NO_NODE) {
      list_release(components);
      throw CompileFatal{MSG_OUT_OF_MEMORY};
    }
  }
  std::memcpy(record + 269, &components, sizeof components);
  if (list_append(pending_key_list_, record) == NO_NODE) {
    list_release(components);
    throw CompileFatal{MSG_OUT_OF_MEMORY};
  }
}

// [label] RECORD[,PRE(x)] then field declarations up to a period or END.
void FileCompiler::compile_record(const Token* label) {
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
  ctx.prefix = a.pre.empty() ? file_prefix_ : a.pre;
  ctx.start = c_.alloc_offset_;
  record_start_ = c_.alloc_offset_;
  uint16_t labelled = 0;
  ctx.labelled = &labelled;
  enter_structure();
  read_members(ctx);
  leave_structure();
  uint32_t size = c_.alloc_offset_ - ctx.start;
  if (size == 0) c_.error(108);
  if (size > MAX_STRUCTURE_BYTES) c_.error(61);
  uint16_t size16 = static_cast<uint16_t>(std::min<uint32_t>(size, 0xFFFF));
  std::vector<uint8_t> data{TAG_STRUCTURE};
  put_pos(data, ctx.start);
  put_u16(data, size16);
  put_u16(data, labelled);
  uint16_t record_data = append_data(data);
  if (symbol != NO_NODE) {
    SymbolEntry entry = c_.symbols_.read(symbol);
    entry.data_offset = record_data;
    entry.length = size16;
    c_.symbols_.write(symbol, entry);
  }
  uint8_t offset[2];
  put16(offset, record_data);
  c_.symbol_data_.write(static_cast<uint16_t>(file_data_ + 1), offset, 2);
  decl_.record_size = size16;
  decl_.record_label = label ? padded(label->text, 16) : std::string(16, '\0');
  decl_.record_prefix = a.pre.empty() ? std::string(3, '\0')
                                      : padded(a.pre.substr(0, a.pre.size() - 1), 3);
}

MembersEnd FileCompiler::read_members(Context& ctx) {
  const int invalid_here = ctx.in_group ? 51 : 109;
  for (;;) {
    if (c_.next_token() < 0) {
      c_.error(163);
      return MembersEnd::source_ended;
    }
    const Token t = c_.current();
    if (t.type == TOK_END_STMT || t.type == TOK_COMMA) continue;
    if (t.type == TOK_STRUCT_END) return MembersEnd::closed;
    if (t.type == TOK_LABEL) {
      if (int message = check_name(t.text, NameMode::label)) c_.raise_at(message, t);
      int r = c_.next();
      if (r < 0) return MembersEnd::source_ended;
      if (r == 0) {
        c_.raise_at(50, t);
        continue;
      }
      const uint16_t word = c_.current().type;
      if (field_statement(word)) {
        if (word == KW_GROUP)
          compile_group(&t, ctx);
        else
          compile_field(word, &t, ctx);
      } else if (starts_section(word)) {
        c_.error(163);
        c_.unread();
        c_.unread();
        return MembersEnd::new_section;
      } else {
        c_.error(7);
        if (ctx.in_group)
          c_.skip_statement();
        else
          c_.unread();  // the rest is read as statements of their own
      }
      continue;
    }
    if (field_statement(t.type)) {
      if (t.type == KW_GROUP)
        compile_group(nullptr, ctx);
      else
        compile_field(t.type, nullptr, ctx);
    } else if (starts_section(t.type)) {
      c_.error(163);
      c_.unread();
      return MembersEnd::new_section;
    } else {
      c_.error(invalid_here);
      c_.skip_statement();
    }
  }
}

ListNode FileCompiler::make_array_info(ListNode field_decl, uint16_t data_offset, ListNode symbol,
                                       const Context& ctx, const Attributes& a,
                                       uint16_t element_length) {
  ArrayInfo info;
  info.field_decl = field_decl;
  info.data_offset = data_offset;
  info.symbol = symbol;
  info.enclosing = ctx.enclosing;
  info.own_dims = static_cast<uint8_t>(a.dims);
  uint32_t product = 1;
  for (int i = 0; i < a.dims; ++i) {
    info.counts[static_cast<size_t>(i)] = static_cast<uint16_t>(a.counts[static_cast<size_t>(i)]);
    product *= a.counts[static_cast<size_t>(i)];
  }
  // The last dimension's stride is the element length; each earlier one is
  // the next dimension's count times its stride.
  uint32_t stride = element_length;
  for (int i = a.dims - 1; i >= 0; --i) {
    info.strides[static_cast<size_t>(i)] = static_cast<uint16_t>(stride);
    stride *= a.counts[static_cast<size_t>(i)];
  }
  info.array_bytes = static_cast<uint16_t>(product * element_length);
  uint8_t record[ARRAY_INFO_SIZE];
  encode_array_info(info, record);
  return append_or_fail(array_info_list_, static_cast<const void*>(record));
}

// BYTE, SHORT, LONG, REAL, DECIMAL and STRING declarations.
void FileCompiler::compile_field(uint16_t statement, const Token* label, Context& ctx) {
  const Token statement_token = c_.current();
  std::string full = label ? ctx.prefix + label->text : std::string();
  uint8_t kind = 0, type = 0, tag = 0;
  switch (statement) {
    case KW_BYTE: kind = 4; type = FT_BYTE; tag = 22; break;
    case KW_SHORT: kind = 5; type = FT_SHORT; tag = 23; break;
    case KW_LONG: kind = 6; type = FT_LONG; tag = 24; break;
    case KW_REAL: kind = 7; type = FT_REAL; tag = 25; break;
    case KW_DECIMAL: kind = 8; type = FT_DECIMAL; tag = 26; break;
    default: kind = 9; type = FT_STRING; tag = 27; break;
  }
  ListNode symbol = NO_NODE;
  if (label) {
    bool existed;
    symbol = c_.symbols_.declare(kind, full, existed);
  }
  auto drop = [&]() { c_.skip_statement(); };

  uint32_t length = 0;
  uint8_t int_digits = 0, places = 0;
  std::string picture_text;
  // ---- the type's own syntax ----
  if (statement == KW_BYTE || statement == KW_SHORT || statement == KW_LONG ||
      statement == KW_REAL) {
    length = statement == KW_BYTE ? 1 : statement == KW_SHORT ? 2 : statement == KW_LONG ? 4 : 8;
    int r = c_.next();
    if (r < 0) return;
    if (r == 1 && c_.current().type == TOK_LPAREN) {
      if (c_.next_operand(false, true) <= 0) return drop();
      const Token v = c_.current();
      double value;
      if (statement == KW_BYTE) {
        if (v.type == TOK_NUMBER) {
          if (!c_.check_number(v, Compiler::Width::byte, value)) return drop();
        } else if (v.type == TOK_STRING) {
          std::string bytes;
          size_t fault;
          if (decode_string(v.text, bytes, fault) != 0) {
            c_.error(45);
            return drop();
          }
          if (bytes.size() > 1) {
            c_.error(43);
            return drop();
          }
        } else {
          c_.error(45);
          return drop();
        }
      } else {
        Compiler::Width width = statement == KW_SHORT  ? Compiler::Width::short_
                                : statement == KW_LONG ? Compiler::Width::long_
                                                       : Compiler::Width::real;
        if (!c_.check_number(v, width, value)) return drop();
      }
      if (!close_paren()) return drop();
    } else {
      c_.unread();
    }
  } else if (statement == KW_DECIMAL) {
    if (!open_paren()) return drop();
    std::vector<Token> params;
    for (;;) {
      int r = c_.next();
      if (r < 0) return;
      if (r == 0) {
        c_.error(6);
        c_.unread();
        break;
      }
      const Token t = c_.current();
      if (t.type == TOK_RPAREN) break;
      if (t.type == TOK_COMMA) continue;
      if (params.size() == 3) {
        c_.error(140);
        continue;
      }
      params.push_back(t);
    }
    if (params.empty()) {
      c_.error(207);
      return drop();
    }
    double digits = 15, decimal_places = 0;
    bool valid = false;
    if (c_.check_number(params[0], Compiler::Width::byte, digits)) {
      if (digits >= 1 && digits <= 15) {
        valid = true;
      } else {
        c_.raise_at(207, params[0]);
      }
    }
    if (!valid) digits = 15;
    if (valid && params.size() > 1) {
      if (!c_.check_number(params[1], Compiler::Width::real, decimal_places)) {
        decimal_places = 0;
        valid = false;
      } else if (decimal_places != std::trunc(decimal_places) || decimal_places < 0 ||
                 decimal_places > 15 || decimal_places > digits) {
        c_.raise_at(207, params[1]);
        decimal_places = 0;
        valid = false;
      }
    }
    if (valid && params.size() > 2) {
      double initial;
      c_.check_number(params[2], Compiler::Width::real, initial);
    }
    int d = static_cast<int>(digits);
    if (d % 2 == 0) ++d;
    length = static_cast<uint32_t>((d + 1) / 2);
    places = static_cast<uint8_t>(decimal_places);
    int_digits = static_cast<uint8_t>(d - places);
  } else {  // STRING
    if (!open_paren()) return drop();
    if (c_.next_operand(false, true) <= 0) return drop();
    const Token v = c_.current();
    if (v.type == TOK_NUMBER) {
      double value;
      if (!c_.check_number(v, Compiler::Width::long_, value)) return drop();
      if (value > 255) {
        c_.error(35);
        return drop();
      }
      if (value == 0) {
        c_.error(36);
        return drop();
      }
      if (value < 0) {
        c_.error(37);
        return drop();
      }
      length = static_cast<uint32_t>(value);
    } else if (v.type == TOK_STRING || v.type == TOK_PRINT) {
      Compiler::StringPieces pieces = c_.read_string_pieces();
      if (!pieces.ok) {
        c_.raise_at(37, pieces.fault);
        return drop();
      }
      if (pieces.bytes.size() > 255) {
        c_.raise_at(35, v);
        return drop();
      }
      length = static_cast<uint32_t>(pieces.bytes.size());
    } else if (v.type == TOK_PICTURE) {
      Picture picture;
      if (compile_picture(std::string_view(v.text).substr(1), picture) != 0 ||
          picture.width == 0) {
        c_.error(47);
        return drop();
      }
      length = picture.width;
      type = FT_PICTURE;
      kind = 10;
      tag = 28;
      picture_text = v.text.substr(1);
    } else {
      c_.error(37);
      return drop();
    }
    if (!close_paren()) return drop();
    if (length == 0) {
      c_.error(36);
      return drop();
    }
  }

  // ---- attributes ----
  Attributes a;
  read_attributes(A_DIM | A_OVER, a, length);
  c_.skip_statement();
  if (a.dims + ctx.enclosing_dims > MAX_TOTAL_DIMS) {
    c_.raise_at(3, statement_token);
    return;
  }
  uint32_t product = 1;
  for (int i = 0; i < a.dims; ++i) product *= a.counts[static_cast<size_t>(i)];
  const uint32_t total = product * length;
  const bool over = a.given & A_OVER;
  if (over && a.over_length < total) {
    c_.raise_at(88, statement_token);
    return;
  }
  const uint32_t before = c_.alloc_offset_;
  if (over) c_.alloc_offset_ = a.over_position;
  const bool covered = over || ctx.covered;
  if (covered) c_.raise_at(197, statement_token, 'W');
  if (c_.alloc_offset_ < ctx.start) {
    c_.raise_at(5, statement_token);
    c_.alloc_offset_ = before;
    return;
  }
  const bool dimensioned = a.dims > 0 || ctx.enclosing_dims > 0;
  const uint32_t offset = c_.alloc_offset_;
  c_.alloc_offset_ += total;

  // SymbolData: pos, then the descriptor pos for arrays, then the type's extras.
  std::vector<uint8_t> data{static_cast<uint8_t>(dimensioned ? tag + 8 : tag)};
  put_pos(data, offset);
  if (dimensioned) put_pos(data, NO_POS24);
  if (type == FT_DECIMAL) {
    data.push_back(int_digits);
    data.push_back(places);
  } else if (type == FT_STRING) {
    data.push_back(static_cast<uint8_t>(length));
  } else if (type == FT_PICTURE) {
    put_u16(data, 0xFFFF);
  }
  uint16_t data_offset = NO_DATA_OFFSET;
  uint16_t field_number = covered ? 0 : give_field_number();
  if (symbol != NO_NODE) {
    data_offset = append_data(data);
    SymbolEntry entry = c_.symbols_.read(symbol);
    entry.kind = static_cast<uint8_t>(dimensioned ? kind + DIMENSIONED_KIND : kind);
    entry.data_offset = data_offset;
    entry.position = offset;
    entry.length = static_cast<uint16_t>(std::min<uint32_t>(total, 0xFFFF));
    entry.field_number = field_number;
    c_.symbols_.write(symbol, entry);
    if (ctx.labelled) ++*ctx.labelled;
  }
  if (!covered) {
    FieldDecl field;
    field.name = label ? padded(full.substr(0, 16), 16, '\0') : std::string(16, ' ');
    field.field_type = type;
    field.field_offset = static_cast<uint16_t>(offset - record_start_);
    field.field_length = static_cast<uint16_t>(length);
    field.int_digits = int_digits;
    field.decimal_places = places;
    field.picture_text = picture_text;
    ListNode node = append_decl(encode_field_decl(field));
    if (dimensioned)
      make_array_info(node, data_offset, symbol, ctx, a, static_cast<uint16_t>(length));
  }
  if (over) c_.alloc_offset_ = a.over_return;
}

// [label] GROUP[,PRE][,DIM][,OVER] then member declarations up to a period or END.
void FileCompiler::compile_group(const Token* label, Context& ctx) {
  const Token statement_token = c_.current();
  std::string full = label ? ctx.prefix + label->text : std::string();
  ListNode symbol = NO_NODE;
  if (label) {
    bool existed;
    symbol = c_.symbols_.declare(KIND_GROUP, full, existed);
    SymbolEntry entry = c_.symbols_.read(symbol);
    entry.position = c_.alloc_offset_;
    c_.symbols_.write(symbol, entry);
  }
  Attributes a;
  read_attributes(A_PRE | A_DIM | A_OVER, a, 0);
  c_.skip_statement();
  if (a.dims + ctx.enclosing_dims > MAX_TOTAL_DIMS) {
    c_.raise_at(3, statement_token);
    a.dims = 0;
  }
  const bool over = a.given & A_OVER;
  const uint32_t before = c_.alloc_offset_;
  if (over) c_.alloc_offset_ = a.over_position;
  const bool covered = over || ctx.covered;
  if (covered) c_.raise_at(197, statement_token, 'W');
  bool misplaced = false;
  if (c_.alloc_offset_ < ctx.start) {
    // The group is still read, so its members do not end the structure around it.
    c_.raise_at(5, statement_token);
    c_.alloc_offset_ = before;
    misplaced = true;
  }
  const bool dimensioned = a.dims > 0 || ctx.enclosing_dims > 0;
  const uint32_t start = c_.alloc_offset_;
  uint16_t field_number = 0;
  ListNode decl_node = NO_NODE;
  ListNode info_node = NO_NODE;
  if (!covered && !misplaced) {
    field_number = give_field_number();
    FieldDecl field;
    field.name = label ? padded(full.substr(0, 16), 16, '\0') : std::string(16, ' ');
    field.field_type = FT_GROUP;
    field.field_offset = static_cast<uint16_t>(start - record_start_);
    decl_node = append_decl(encode_field_decl(field));
    if (dimensioned) info_node = make_array_info(decl_node, NO_DATA_OFFSET, symbol, ctx, a, 0);
  }
  Context inner;
  inner.prefix = a.pre.empty() ? ctx.prefix : a.pre;
  inner.covered = covered || misplaced;
  inner.enclosing = info_node != NO_NODE ? info_node : ctx.enclosing;
  inner.enclosing_dims = ctx.enclosing_dims + a.dims;
  inner.start = start;
  inner.in_group = true;
  uint16_t labelled = 0;
  inner.labelled = &labelled;
  enter_structure();
  read_members(inner);
  leave_structure();

  uint32_t length = c_.alloc_offset_ - start;
  if (length == 0) {
    // Taken as one byte, which the group then occupies, so that it lies
    // inside the structure around it.
    c_.raise_at(49, statement_token);
    length = 1;
    c_.alloc_offset_ = start + 1;
  } else if (length > MAX_STRUCTURE_BYTES) {
    c_.raise_at(61, statement_token);
    length = MAX_STRUCTURE_BYTES;
  }
  uint32_t product = 1;
  for (int i = 0; i < a.dims; ++i) product *= a.counts[static_cast<size_t>(i)];
  uint32_t total = product * length;
  if (a.dims > 0) {
    if (over && a.over_length < total) {
      c_.raise_at(88, statement_token);
    } else if (total > MAX_STRUCTURE_BYTES) {
      c_.raise_at(61, statement_token);
    } else {
      c_.alloc_offset_ = start + total;  // the elements after the first
    }
  } else if (over && a.over_length < length) {
    c_.raise_at(88, statement_token);
  }
  if (symbol != NO_NODE) {
    std::vector<uint8_t> data{dimensioned ? TAG_DIM_GROUP : TAG_STRUCTURE};
    put_pos(data, start);
    if (dimensioned) put_pos(data, NO_POS24);
    put_u16(data, static_cast<uint16_t>(length));
    put_u16(data, labelled);
    uint16_t data_offset = append_data(data);
    SymbolEntry entry = c_.symbols_.read(symbol);
    entry.kind = static_cast<uint8_t>(dimensioned ? KIND_GROUP + DIMENSIONED_KIND : KIND_GROUP);
    entry.data_offset = data_offset;
    entry.position = start;
    entry.length = static_cast<uint16_t>(std::min<uint32_t>(total, 0xFFFF));
    entry.field_number = field_number;
    c_.symbols_.write(symbol, entry);
    if (info_node != NO_NODE) {
      ArrayInfo info = decode_array_info(list_element(array_info_list_, info_node));
      info.data_offset = data_offset;
      encode_array_info(info, list_element(array_info_list_, info_node));
    }
  }
  if (label && ctx.labelled) *ctx.labelled = static_cast<uint16_t>(*ctx.labelled + 1 + labelled);
  if (decl_node != NO_NODE) {
    put16(list_element(c_.tables_.decl_list, decl_node) + 19, static_cast<uint16_t>(length));
  }
  if (info_node != NO_NODE) {
    // The group's strides use its final length.
    ArrayInfo info = decode_array_info(list_element(array_info_list_, info_node));
    uint32_t stride = length;
    for (int i = a.dims - 1; i >= 0; --i) {
      info.strides[static_cast<size_t>(i)] = static_cast<uint16_t>(stride);
      stride *= info.counts[static_cast<size_t>(i)];
    }
    info.array_bytes = static_cast<uint16_t>(std::min<uint32_t>(total, 0xFFFF));
    encode_array_info(info, list_element(array_info_list_, info_node));
  }
  if (over) c_.alloc_offset_ = a.over_return;
}

// ---- finishing steps ----

void FileCompiler::finish_keys() {
  uint8_t file_data[12];
  c_.symbol_data_.read(file_data_, file_data, sizeof file_data);
  const uint16_t record_data = get16(file_data + 1);
  for (ListNode pending = pending_key_list_.first; is_list_node(pending);) {
    const ListNode next = list_next(pending_key_list_, pending);
    const uint8_t* record = list_element(pending_key_list_, pending);
    const uint8_t flags = record[0];
    const uint16_t key_data = get16(record + 3);
    Token label;
    decode_token(record + 5, label);
    if (record_data == NO_DATA_OFFSET) {
      c_.raise_at(107, label);
      pending = next;
      continue;
    }
    uint8_t structure[8];
    c_.symbol_data_.read(record_data, structure, sizeof structure);
    const uint32_t start = static_cast<uint32_t>(structure[1]) << 16 | get16(structure + 2);
    const uint32_t size = get16(structure + 4);
    VariableList components;
    std::memcpy(&components, record + 269, sizeof components);
    KeyDecl key;
    key.label = padded(label.text, 16);
    key.key_flags = flags;
    std::vector<uint16_t> slots;
    uint32_t key_length = 0;
    for (ListNode part = components.first; is_list_node(part);
         part = list_next(components, part)) {
      uint8_t slot[TOKEN_SLOT_SIZE] = {};
      std::memcpy(slot, list_element(components, part),
                  std::min<uint32_t>(list_element_size(components, part), TOKEN_SLOT_SIZE));
      Token t;
      decode_token(slot, t);
      bool ambiguous = false;
      ListNode node = c_.symbols_.look_up(t.text, ambiguous);
      if (ambiguous) c_.raise_at(24, t);
      int message = 0;
      SymbolEntry entry;
      if (node == NO_NODE) {
        message = 176;
      } else {
        entry = c_.symbols_.read(node);
        if (entry.doubly_defined)
          message = 160;
        else if (entry.field_number == 0)
          message = 176;
        else if (entry.kind >= 19 && entry.kind <= 26)
          message = 143;
        else if (size == 0 || entry.position < start || entry.position > start + size - 1)
          message = 176;
      }
      if (message) {
        c_.raise_at(message, t);
        slots.push_back(0xFFFF);
        key.key_parts.push_back(0);
        continue;
      }
      slots.push_back(entry.data_offset);
      key.key_parts.push_back(entry.field_number);
      key_length += entry.length;
    }
    key.key_length = static_cast<uint16_t>(std::min<uint32_t>(key_length, 0xFFFF));
    if (key_length <= MAX_KEY_LENGTH) {
      std::vector<uint8_t> data{TAG_KEY};
      put_pos(data, c_.alloc_offset_);
      data.push_back(1);
      put_u16(data, static_cast<uint16_t>(key_length));
      put_u16(data, file_data_);
      data.push_back(static_cast<uint8_t>(slots.size()));
      for (uint16_t s : slots) put_u16(data, s);
      c_.symbol_data_.write(key_data, data.data(), static_cast<uint32_t>(data.size()));
    } else {
      c_.raise_at(23, label);
    }
    list_release(components);
    list_remove(pending_key_list_, pending);
    append_decl(encode_key_decl(key));
    pending = next;
  }
}

void FileCompiler::finish_dims() {
  uint16_t position = 0;
  for (ListNode node = array_info_list_.first; is_list_node(node);
       node = list_next(array_info_list_, node)) {
    ArrayInfo info = decode_array_info(list_element(array_info_list_, node));
    // Pairs from the innermost level outwards, each level's dimensions last first.
    std::vector<DimDecl::Pair> reversed;
    for (ListNode level = node; level != NO_NODE;) {
      ArrayInfo l = level == node ? info : decode_array_info(list_element(array_info_list_, level));
      for (int i = l.own_dims - 1; i >= 0; --i)
        reversed.push_back({l.counts[static_cast<size_t>(i)], l.strides[static_cast<size_t>(i)]});
      level = l.enclosing;
    }
    if (reversed.size() > static_cast<size_t>(MAX_TOTAL_DIMS))
      reversed.resize(MAX_TOTAL_DIMS);  // guarded when declared; never more than 4
    DimDecl dim;
    dim.own_dims = info.own_dims;
    dim.array_bytes = info.array_bytes;
    dim.pairs.assign(reversed.rbegin(), reversed.rend());
    info.descriptor_position = c_.alloc_offset_;
    if (info.data_offset != NO_DATA_OFFSET) {
      uint8_t pos[3] = {static_cast<uint8_t>(c_.alloc_offset_ >> 16),
                        static_cast<uint8_t>(c_.alloc_offset_),
                        static_cast<uint8_t>(c_.alloc_offset_ >> 8)};
      c_.symbol_data_.write(static_cast<uint16_t>(info.data_offset + 4), pos, 3);
    }
    c_.alloc_offset_ += 4 * static_cast<uint32_t>(dim.pairs.size()) + 1;
    encode_array_info(info, list_element(array_info_list_, node));
    std::vector<uint8_t> record = encode_dim_decl(dim);
    if (list_append(c_.tables_.dim_list, record.data(), static_cast<uint32_t>(record.size())) ==
        NO_NODE)
      throw CompileFatal{MSG_OUT_OF_MEMORY};
    put16(list_element(c_.tables_.decl_list, info.field_decl) + 23, ++position);
  }
  list_release(array_info_list_);
}

}  // namespace

void Compiler::compile_file(const Token& label) {
  FileCompiler file(*this);
  file.compile(label);
}

}  // namespace tvor
