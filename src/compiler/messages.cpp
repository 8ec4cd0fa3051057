/*
 * Turns message numbers into text and fixed-width lines, and keeps the sorted list of one
 * compile's messages. The message table include file is expanded twice with different MESSAGE
 * macros, once for the texts and once for the row numbers. static_asserts require exactly
 * MESSAGE_COUNT rows, numbered 0 upward in order. MessageList::add packs each message into a
 * variable-size record whose bytes 3..7 form a position key compared with memcmp, and inserts it
 * in order. messages() unpacks the records into CompilerMessage values in list order, and
 * message_line formats one of them.
 */
#include "compiler/messages.h"

#include <cstring>

#include "compiler/decl_tables.h"
#include "platform/coding.h"
#include "runtime/text/text_ops.h"

namespace tvor {
namespace {

constexpr const char* MESSAGE_TEXTS[] = {
#define MESSAGE(number, name, text) text,
#include "compiler/message_table.inc"
#undef MESSAGE
};
static_assert(sizeof MESSAGE_TEXTS / sizeof MESSAGE_TEXTS[0] == MESSAGE_COUNT);

// Every row's number is its place in the table, so that a message raised by
// its number shows its own text.
constexpr int MESSAGE_ROW_NUMBERS[] = {
#define MESSAGE(number, name, text) number,
#include "compiler/message_table.inc"
#undef MESSAGE
};
constexpr bool rows_numbered_in_order() {
  for (int i = 0; i < MESSAGE_COUNT; ++i)
    if (MESSAGE_ROW_NUMBERS[i] != i) return false;
  return true;
}
static_assert(rows_numbered_in_order(), "a row of the message table stands out of its place");

// Bytes before the word in a record. The record is one byte longer than header plus word, and the
// vector is zero-filled, so the word always ends in a NUL.
constexpr uint32_t RECORD_HEADER = 10;
constexpr size_t WORD_WIDTH = 20;
constexpr size_t SUMMARY_WORD_WIDTH = 55;
constexpr size_t POSITION_WIDTH = 15;

}  // namespace

std::string_view message_text(int number) {
  // Any number outside the table, negative ones included, falls back to the text of row 0.
  if (number < 0 || number >= MESSAGE_COUNT) number = 0;
  return MESSAGE_TEXTS[number];
}

void format_message(int number, std::string_view word, std::string& line) {
  std::string_view text = message_text(number);
  // Only a text that begins with '?' uses the word; any other text is appended whole and the word
  // is ignored.
  if (text.empty() || text[0] != '?') {
    line += text;
    return;
  }
  while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
  size_t width = number == MSG_SUMMARY ? SUMMARY_WORD_WIDTH : WORD_WIDTH;
  if (word.size() > width) word = word.substr(0, width);
  std::string_view rest = text.substr(1);
  if (rest.empty()) {
    line += word;
  } else {
    line += '\'';
    line += word;
    line += '\'';
    line += rest;
  }
}

std::string message_line(const CompilerMessage& message, bool window) {
  int number = message.number;
  unsigned column = message.column;
  // A negative number asks for placement after the word. Example: -5 at column 10 with word "NAME"
  // shows number 5 at 10 + 4, printed 1-based as 15.
  if (number < 0) {
    number = -number;
    column += static_cast<unsigned>(message.word.size());
  }
  std::string line;
  if (message.line != 0) {
    line += message.severity;
    line += ' ';
    line += std::to_string(number);
    pad_blanks(line, 6);
    line += '@' + std::to_string(message.line) + '/' + std::to_string(column + 1) +
            (window ? ": " : ":");
  }
  pad_blanks(line, POSITION_WIDTH);
  format_message(number, message.word, line);
  size_t width = window ? ERROR_WINDOW_WIDTH : ERROR_FILE_WIDTH;
  pad_blanks(line, width);
  line.resize(width);
  return line;
}

MessageList::MessageList() {
  list_init(list_);
}
MessageList::~MessageList() {
  release();
}

void MessageList::release() {
  list_release(list_);
  message_count_ = 0;
  error_count_ = 0;
}

MessageList::AddResult MessageList::add(int number, char severity, const Token& at) {
  // Number 0 is never stored and is reported as dropped.
  if (number == 0) return dropped;
  // The position as one byte-comparable key: both lines high byte first, then the column.
  uint8_t key[5];
  put_u16_be(key, at.line);
  put_u16_be(key + 2, at.listing_line);
  key[4] = at.column;
  // Messages mostly arrive in source order, so the place is searched from the end.
  ListNode before = LIST_HEADER;
  for (ListNode node = list_.last; is_list_node(node);) {
    const uint8_t* record = list_element(list_, node);
    if (std::memcmp(record + 3, key, 5) < 0) break;
    before = node;
    node = list_previous(list_, node);
  }
  if (is_list_node(before)) {
    const uint8_t* record = list_element(list_, before);
    const int existing = static_cast<int16_t>(get_u16(record));
    // The same number at the same position as the record it would precede is not stored twice.
    if (std::memcmp(record + 3, key, 5) == 0 && existing == number) return dropped;
  }
  std::vector<uint8_t> record(RECORD_HEADER + at.text.size() + 1);
  put_u16(record.data(), static_cast<uint16_t>(static_cast<int16_t>(number)));
  record[2] = static_cast<uint8_t>(severity);
  std::memcpy(record.data() + 3, key, 5);
  put_u16(record.data() + 8, at.type);
  std::memcpy(record.data() + RECORD_HEADER, at.text.data(), at.text.size());
  // On a failed insert the counts stay unchanged and no_memory is returned.
  if (list_insert_before(list_, before, record.data(), static_cast<uint32_t>(record.size())) ==
      NO_NODE)
    return no_memory;
  ++message_count_;
  // Only severity 'E' counts as an error; every stored message counts in message_count_.
  if (severity == 'E') ++error_count_;
  return added;
}

std::vector<CompilerMessage> MessageList::messages() const {
  std::vector<CompilerMessage> out;
  for (ListNode node = list_.first; is_list_node(node); node = list_next(list_, node)) {
    const uint8_t* record = list_element(list_, node);
    uint32_t size = list_element_size(list_, node);
    CompilerMessage m;
    m.number = static_cast<int16_t>(get_u16(record));
    m.severity = static_cast<char>(record[2]);
    m.line = get_u16_be(record + 3);
    m.listing_line = get_u16_be(record + 5);
    m.column = record[7];
    m.type = get_u16(record + 8);
    const char* word = reinterpret_cast<const char*>(record + RECORD_HEADER);
    // strnlen is bounded by the element size, so reading the word never runs past its record.
    m.word.assign(word, strnlen(word, size - RECORD_HEADER));
    out.push_back(std::move(m));
  }
  return out;
}

}  // namespace tvor
