// The compiler of the wanted FILE: its state while one FILE is read and the
// readers of its statements, one grammar rule each. Internal to the compiler.
//
//   file_statement.cpp      FILE, OWNER, MEMO, KEY/INDEX, RECORD
//   field_declarations.cpp  members of a RECORD or GROUP: the field types and GROUP
//   attributes.cpp          the attribute list: DIM, NAME, PRE, OVER and the switches
//   declaration_finish.cpp  ArrayInfo records, the key and dimension finishing steps
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/compile_state.h"
#include "compiler/decl_tables.h"
#include "compiler/declarations.h"

namespace tvor {

constexpr uint32_t MAX_STRUCTURE_BYTES = 65520;
constexpr int MAX_KEYS = 255;
constexpr uint16_t MAX_MEMO = 65520;
// A data-space position in a SymbolData record that is not known yet.
constexpr uint32_t NO_POS24 = 0xFFFFFF;

// Appends a 24-bit data-space position in the form SymbolData keeps it
// (put_u24).
void append_pos(std::vector<uint8_t>& record, uint32_t pos);
void append_u16(std::vector<uint8_t>& record, uint16_t value);

// Words that start a new section and so end a FILE (and the structures in it)
// that lacks its period.
bool starts_section(uint16_t type);

// Attributes a statement may carry.
enum Attribute : uint32_t {
  A_CREATE = 1,
  A_PROTECT = 2,
  A_RECLAIM = 4,
  A_ENCRYPT = 8,
  A_DUP = 16,
  A_NOCASE = 32,
  A_OPT = 64,
  A_DIM = 128,
  A_NAME = 256,
  A_PRE = 512,
  A_OVER = 1024,
};

// What the attribute reader found.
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

  // The product of the DIM counts (1 without DIM).
  uint32_t element_count() const;
};

// Where a member declaration stands.
struct Context {
  std::string prefix;            // with colon, or empty
  bool covered = false;          // inside a GROUP that carries OVER
  ListNode enclosing = NO_NODE;  // ArrayInfo of the enclosing dimensioned group
  int enclosing_dims = 0;
  uint32_t start = 0;  // start of the enclosing RECORD or GROUP
  bool in_group = false;
  uint16_t* labelled = nullptr;  // labelled-field count of the enclosing structure
};

// A field's own syntax as its type reader found it.
struct FieldType {
  uint8_t kind = 0;
  uint8_t type = 0;
  uint8_t tag = 0;
  uint32_t length = 0;
  uint8_t int_digits = 0;
  uint8_t places = 0;
  std::string picture_text;  // STRING(@picture): the picture without '@'
};

enum class MembersEnd { closed, new_section, source_ended };

class FileCompiler {
 public:
  explicit FileCompiler(Compiler& c);
  ~FileCompiler();
  FileCompiler(const FileCompiler&) = delete;
  FileCompiler& operator=(const FileCompiler&) = delete;

  void compile(const Token& label);

 private:
  // ---- table helpers ----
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
  ListNode append_decl(const std::vector<uint8_t>& record);
  // '(' or message 4; ')' or message 6. False when the parenthesis is missing.
  bool open_paren() { return c_.expect(TOK_LPAREN, MSG_NEED_LPAREN) == 1; }
  bool close_paren() { return c_.expect(TOK_RPAREN, MSG_NEED_RPAREN) == 1; }

  // ---- FILE and its statements (file_statement.cpp) ----
  void read_file_statements();
  // false when the FILE ends at this statement
  bool labelled_file_statement(const Token& label);
  bool file_statement(const Token& word);
  void compile_owner();
  void compile_memo(const Token& label);
  void compile_key(const Token& label, bool index);
  bool read_key_components(std::vector<Token>& parts);
  void add_pending_key(uint8_t flags, uint16_t key_data, const Token& label,
                       const std::vector<Token>& parts);
  void compile_record(const Token* label);

  // ---- members of a RECORD or GROUP (field_declarations.cpp) ----
  MembersEnd read_members(Context& ctx);
  void compile_member(uint16_t statement, const Token* label, Context& ctx);
  void compile_field(uint16_t statement, const Token* label, Context& ctx);
  bool read_number_type(uint16_t statement);
  bool read_decimal_type(FieldType& field);
  bool read_string_type(FieldType& field);
  void place_field(const Token& statement_token, const Token* label, ListNode symbol,
                   const FieldType& field, const Attributes& a, Context& ctx);
  void compile_group(const Token* label, Context& ctx);

  // ---- attributes (attributes.cpp) ----
  void read_attributes(uint32_t accepted, Attributes& a, uint32_t element_length);
  void read_dim(Attributes& a, uint32_t element_length);
  void read_name(Attributes& a);
  void read_pre(Attributes& a);
  void read_over(Attributes& a);

  // ---- finishing (declaration_finish.cpp) ----
  ListNode make_array_info(ListNode field_decl, uint16_t data_offset, ListNode symbol,
                           const Context& ctx, const Attributes& a, uint16_t element_length);
  void finish_group_array(ListNode info_node, uint16_t data_offset, int dims, uint32_t length,
                          uint32_t total);
  void finish_keys();
  void finish_key(const PendingKey& key, uint32_t record_start, uint32_t record_size);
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

}  // namespace tvor
