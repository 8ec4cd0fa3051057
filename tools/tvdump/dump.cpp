/*
 * Prints an opened data file as readable text or as JSON: the header, the field, key, picture and
 * array descriptors, and optionally a range of records with each field's values and its memo.
 * dump_text and dump_json walk the same descriptor lists in the same order and share the value
 * helpers. field_values expands array fields element by element, field_value formats each element
 * by type, and shown or json_text convert stored code page 437 bytes to UTF-8. Records come from a
 * RecordReader started at range.first and read while its number stays below range.last and reads
 * succeed.
 */
#include "dump.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "datafile/format/memo_file.h"
#include "datafile/format/record_access.h"
#include "platform/codepage437.h"
#include "platform/coding.h"
#include "values/dates.h"
#include "values/decimal.h"
#include "values/numbers.h"

namespace tvor {
namespace {

// Only the low four bits pick the name, so higher bits are ignored; codes 9 to 15 show as "?", as
// does 0.
const char* type_name(uint8_t type) {
  static const char* names[] = {"?", "LONG", "REAL", "STRING", "PICTURE", "BYTE", "SHORT", "GROUP", "DECIMAL"};
  uint8_t t = type & 0x0F;
  return t <= 8 ? names[t] : "?";
}

// The type as the declaration writes it: a DECIMAL with its total digits and
// places (the descriptor keeps the digits before the point).
std::string declared_type(const FieldDescriptor& f) {
  // Example: int_digits 5 and decimal_places 2 give DECIMAL(7,2); every other type shows its plain
  // name.
  if ((f.field_type & 0x0F) != FT_DECIMAL) return type_name(f.field_type);
  return "DECIMAL(" + std::to_string(f.int_digits + f.decimal_places) + "," + std::to_string(f.decimal_places) + ")";
}

// Text fields show as stored up to their last non-blank; control bytes as '.'.
std::string text_value(const uint8_t* p, uint32_t n) {
  // Bytes below 0x20, and 0x7F, become '.', so a stored control byte cannot disturb the output;
  // bytes from 0x80 up are kept for shown or json_text to convert.
  std::string s;
  for (uint32_t i = 0; i < n; ++i) s += (p[i] < 0x20 || p[i] == 0x7F) ? '.' : static_cast<char>(p[i]);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Screen bytes as the characters the screen shows them with (code page 437),
// in UTF-8 for the terminal or the JSON reader.
std::string shown(const std::string& bytes) {
  // ASCII bytes pass through unchanged; each byte from 0x80 up becomes its cp437_to_unicode code
  // point encoded as UTF-8.
  std::string out;
  for (unsigned char c : bytes) {
    if (c < 0x80)
      out += static_cast<char>(c);
    else
      append_utf8(out, cp437_to_unicode(c));
  }
  return out;
}

// A packed DECIMAL digit by digit, with all its decimal places: exact where
// a double would round the long ones. A damaged nibble above 9 shows as '?'.
std::string decimal_value(const uint8_t* p, unsigned int_digits, unsigned places) {
  // Digit k sits in byte (k+1)/2: the low nibble when k is even, the high nibble when k is odd.
  // Byte 0 thus gives one digit, in its low nibble, and its high bit is read as the sign. Example:
  // int_digits 3, places 2 and bytes 80 12 34 give digits 0,1,2,3,4; the leading zero is dropped,
  // so the text is -12.34. An all-zero value never gets a minus sign, and with no places no point
  // is written.
  auto digit = [&](unsigned k) {
    const uint8_t byte = p[(k + 1) / 2];
    const unsigned n = (k + 1) % 2 ? byte & 0x0F : byte >> 4;
    return n <= 9 ? static_cast<char>('0' + n) : '?';
  };
  std::string whole, fraction;
  for (unsigned k = 0; k < int_digits; ++k)
    if (!whole.empty() || digit(k) != '0') whole += digit(k);
  for (unsigned k = int_digits; k < int_digits + places; ++k) fraction += digit(k);
  if (whole.empty()) whole = "0";
  const bool zero = whole == "0" && fraction.find_first_not_of('0') == std::string::npos;
  std::string text = (p[0] & 0x80) && !zero ? "-" + whole : whole;
  return places ? text + "." + fraction : text;
}

std::string field_value(const FieldDescriptor& f, const uint8_t* p) {
  switch (f.field_type & 0x0F) {
    case FT_LONG:
      // LONG and SHORT are read unsigned and cast back, so their stored bit patterns show as
      // signed values; BYTE stays unsigned, 0 to 255.
      return std::to_string(static_cast<int32_t>(get_u32(p)));
    case FT_SHORT:
      return std::to_string(static_cast<int16_t>(get_u16(p)));
    case FT_BYTE:
      return std::to_string(p[0]);
    case FT_REAL:
      return real_to_text(get_f64(p));
    case FT_DECIMAL:
      return decimal_value(p, f.int_digits, f.decimal_places);
    default:
      // STRING, PICTURE, GROUP and unknown types all show as text over the field's whole length.
      return text_value(p, f.field_length);
  }
}

// Decides which values dump_json may write as bare JSON numbers.
bool numeric(uint8_t type) {
  uint8_t t = type & 0x0F;
  return t == FT_LONG || t == FT_SHORT || t == FT_BYTE || t == FT_REAL || t == FT_DECIMAL;
}

// Every element of a field, outermost dimension first.
std::vector<std::string> field_values(const FieldDescriptor& f, const std::vector<ArrayDescriptor>& arrays,
                                      const uint8_t* data) {
  std::vector<std::string> out;
  // A dim_index of 0, or one past the array list, means a single value at field_offset.
  if (f.dim_index == 0 || f.dim_index > arrays.size()) {
    out.push_back(field_value(f, data + f.field_offset));
    return out;
  }
  const ArrayDescriptor& a = arrays[f.dim_index - 1];
  uint32_t index[MAX_ARRAY_DIMS] = {};
  // Counts the index vector like an odometer, last dimension fastest. With counts 2 and 3 the
  // order is (0,0),(0,1),(0,2),(1,0),(1,1),(1,2), each at field_offset plus the sum of index times
  // stride. The loop ends when the carry runs off the first dimension.
  while (true) {
    uint32_t offset = f.field_offset;
    for (uint32_t d = 0; d < a.total_dims; ++d) offset += index[d] * a.dims[d].stride;
    out.push_back(field_value(f, data + offset));
    int d = a.total_dims - 1;
    while (d >= 0 && ++index[d] == a.dims[d].count) index[d--] = 0;
    if (d < 0) break;
  }
  return out;
}

// True when the text is a finite number JSON takes as it is.
bool json_number(const std::string& v) {
  // strtod must consume the whole text and give a finite value. Texts with x, n or i letters (hex,
  // nan and inf forms that strtod also accepts), or with a leading '+' or '.', are refused because
  // JSON has no such spellings. A DECIMAL with a '?' digit fails here and is written as a string.
  if (v.empty()) return false;
  char* end = nullptr;
  double d = std::strtod(v.c_str(), &end);
  return *end == '\0' && std::isfinite(d) && v.find_first_of("xXnNiI") == std::string::npos && v[0] != '+' &&
         v[0] != '.';
}

}  // namespace

std::string json_text(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char b[8];
      std::snprintf(b, sizeof b, "\\u%04x", c);
      out += b;
    } else if (c >= 0x80) {
      append_utf8(out, cp437_to_unicode(c));
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Returns empty text for 0, for values past LAST_DATE and when date_to_parts fails; callers turn
// empty into "-" or null. Otherwise the form is YYYY-MM-DD.
std::string date_text(uint32_t date) {
  int month, day, year;
  if (date == 0 || date > static_cast<uint32_t>(LAST_DATE) ||
      date_to_parts(static_cast<int32_t>(date), month, day, year) != 0)
    return "";
  char b[16];
  std::snprintf(b, sizeof b, "%04d-%02d-%02d", year, month, day);
  return b;
}

// Returns empty text for 0, for values past LAST_TIME and when time_to_parts fails; otherwise the
// form is HH:MM:SS.hh.
std::string time_text(uint32_t time) {
  int hours, minutes, seconds, hundredths;
  if (time == 0 || time > static_cast<uint32_t>(LAST_TIME) ||
      time_to_parts(static_cast<int32_t>(time), hours, minutes, seconds, hundredths) != 0)
    return "";
  char b[16];
  std::snprintf(b, sizeof b, "%02d:%02d:%02d.%02d", hours, minutes, seconds, hundredths);
  return b;
}

namespace {

std::string json_string(const std::string& s) {
  return json_text(s);
}

// Returns empty with failed false when the file has no memo flag, the memo handle is closed, the
// record is deleted or its prefix link is 0. failed is set only when read_memo_text reports an
// error. The memo is read into a buffer of memo_size bytes, with the FILE_ENCRYPT flag and
// owner_key passed on, and trailing blanks are trimmed.
std::string memo_text(const FileControl& file, const uint8_t* record, bool& failed) {
  failed = false;
  if (!(file.header.file_flags & FILE_MEMO) || !file.memo_handle.is_open() ||
      record_is_deleted(record))
    return "";
  std::vector<uint8_t> buffer(file.header.memo_size);
  uint32_t link = decode_record_prefix(record).link;
  if (link == 0) return "";
  if (read_memo_text(file.memo_handle.get(), link, (file.header.file_flags & FILE_ENCRYPT) != 0,
                     file.owner_key, buffer.data(), static_cast<uint32_t>(buffer.size())) != 0) {
    failed = true;
    return "";
  }
  return text_value(buffer.data(), static_cast<uint32_t>(buffer.size()));
}

// Bit i of the low byte adds names[i]; e.g. 0x0009 gives "LOCKED MEMO", and no set bit gives "-".
// Higher bits are not named.
std::string flag_names(uint16_t flags) {
  static const char* names[] = {"LOCKED", "OWNER", "ENCRYPT", "MEMO", "COMPRESSED", "RECLAIM", "PROTECT", "CREATE"};
  std::string s;
  for (int i = 0; i < 8; ++i)
    if (flags & (1 << i)) s += (s.empty() ? "" : " ") + std::string(names[i]);
  return s.empty() ? "-" : s;
}

}  // namespace

void dump_text(const FileControl& file, const DumpRange& range, std::FILE* out) {
  const DataFileHeader& h = file.header;
  std::fprintf(out, "Data file     %s\n", file.name.c_str());
  std::fprintf(out, "Flags         0x%04X %s\n", h.file_flags, flag_names(h.file_flags).c_str());
  std::fprintf(out, "Records       %u (%u deleted), length %u, data at %u\n", h.record_count, h.deleted_count,
               h.record_length, h.data_offset);
  std::fprintf(out, "Live          first %u, last %u; deleted head %u\n", h.first_live, h.last_live, h.deleted_head);
  std::fprintf(out, "Labels        record '%s' memo '%s' prefix '%s' record prefix '%s'\n",
               shown(fixed_text(h.record_label, 12)).c_str(), shown(fixed_text(h.memo_label, 12)).c_str(),
               shown(fixed_text(h.file_prefix, 3)).c_str(), shown(fixed_text(h.record_prefix, 3)).c_str());
  std::fprintf(out, "Memo size     %u\n", h.memo_size);
  const std::string date = date_text(h.created_date), time = time_text(h.created_time);
  std::fprintf(out, "Created       %s %s (date %u time %u)\n\n", date.empty() ? "-" : date.c_str(),
               time.empty() ? "-" : time.c_str(), h.created_date, h.created_time);

  const auto fields = field_descriptors(file);
  std::fprintf(out, "Fields (%zu)\n  %-3s %-16s %-14s %6s %6s %4s %4s\n", fields.size(), "#", "name", "type",
               "offset", "length", "dim", "pic");
  for (size_t i = 0; i < fields.size(); ++i) {
    const FieldDescriptor& f = fields[i];
    std::fprintf(out, "  %-3zu %-16s %-14s %6u %6u %4u %4u\n", i + 1, shown(fixed_text(f.name, 16)).c_str(),
                 declared_type(f).c_str(), f.field_offset, f.field_length, f.dim_index, f.picture_number);
  }
  const auto keys = key_descriptors(file);
  const auto parts = key_parts(file);
  std::fprintf(out, "\nKeys (%zu)\n", keys.size());
  size_t part = 0;
  for (size_t i = 0; i < keys.size(); ++i) {
    const KeyDescriptor& k = keys[i];
    std::fprintf(out, "  %-3zu %-16s %s%s%s%s length %u:", i + 1, shown(fixed_text(k.label, 16)).c_str(),
                 (k.key_flags & KEY_KIND_MASK) ? "INDEX" : "KEY", (k.key_flags & KEY_DUP) ? " DUP" : "",
                 (k.key_flags & KEY_NOCASE) ? " NOCASE" : "", (k.key_flags & KEY_NOT_OPT) ? "" : " OPT", k.key_length);
    // parts is one flat list. Each key takes its next part_count entries through the shared cursor
    // part, and the walk stops early if the list runs out.
    for (uint32_t p = 0; p < k.part_count && part < parts.size(); ++p, ++part)
      std::fprintf(out, " field %u (%s @%u+%u)", parts[part].field_number, type_name(parts[part].field_type),
                   parts[part].field_offset, parts[part].field_length);
    std::fprintf(out, "\n");
  }
  const auto pictures = picture_entries(file);
  std::fprintf(out, "\nPictures (%zu)\n", pictures.size());
  // Each picture shows length - 1 stored bytes, or none when length is 0, so the unsigned
  // subtraction cannot wrap.
  for (size_t i = 0; i < pictures.size(); ++i)
    std::fprintf(out, "  %-3zu @%s\n", i + 1, shown(text_value(pictures[i].text, pictures[i].length ? pictures[i].length - 1 : 0)).c_str());
  const auto arrays = array_descriptors(file);
  std::fprintf(out, "\nArrays (%zu)\n", arrays.size());
  for (size_t i = 0; i < arrays.size(); ++i) {
    const ArrayDescriptor& a = arrays[i];
    std::fprintf(out, "  %-3zu own %u total %u bytes %u:", i + 1, a.own_dims, a.total_dims, a.array_bytes);
    for (uint32_t d = 0; d < a.total_dims; ++d) std::fprintf(out, " [%u x %u]", a.dims[d].count, a.dims[d].stride);
    std::fprintf(out, "\n");
  }
  // Without range.records only the descriptors are printed; a first record past record_count
  // prints the heading with no records.
  if (!range.records) return;
  std::fprintf(out, "\nRecords\n");
  if (range.first > h.record_count) return;
  RecordReader reader(file, range.first);
  while (reader.number() < range.last) {
    const uint8_t* r = reader.next();
    if (!r) break;
    RecordPrefix prefix = decode_record_prefix(r);
    std::fprintf(out, "  #%u%s link %u\n", reader.number(), record_is_deleted(r) ? " DELETED" : "", prefix.link);
    for (const FieldDescriptor& f : fields) {
      // Field offsets count from the end of the record prefix.
      auto values = field_values(f, arrays, r + RECORD_PREFIX_SIZE);
      std::fprintf(out, "    %-16s", shown(fixed_text(f.name, 16)).c_str());
      for (size_t v = 0; v < values.size(); ++v) std::fprintf(out, "%s%s", v ? " | " : " ", shown(values[v]).c_str());
      std::fprintf(out, "\n");
    }
    bool failed = false;
    std::string memo = memo_text(file, r, failed);
    if (failed) std::fprintf(out, "    (memo)           <unreadable chain>\n");
    else if (!memo.empty()) std::fprintf(out, "    (memo)           %s\n", shown(memo).c_str());
  }
  if (reader.failed()) std::fprintf(out, "  <record %u cannot be read>\n", reader.number() + 1);
}

void dump_json(const FileControl& file, const DumpRange& range, std::FILE* out) {
  const DataFileHeader& h = file.header;
  // Every header field is written as a number and labels as JSON strings; created_on and
  // created_at become null when date_text or time_text give empty text.
  std::fprintf(out, "{\n  \"header\": {\"file_flags\": %u, \"key_count\": %u, \"record_count\": %u, "
               "\"deleted_count\": %u, \"field_count\": %u, \"picture_count\": %u, \"array_count\": %u, "
               "\"record_length\": %u, \"data_offset\": %u, \"last_live\": %u, \"first_live\": %u, "
               "\"deleted_head\": %u, \"record_label\": %s, \"memo_label\": %s, \"file_prefix\": %s, "
               "\"record_prefix\": %s, \"memo_size\": %u, \"created_time\": %u, \"created_date\": %u, "
               "\"created_on\": %s, \"created_at\": %s},\n",
               h.file_flags, h.key_count, h.record_count, h.deleted_count, h.field_count, h.picture_count,
               h.array_count, h.record_length, h.data_offset, h.last_live, h.first_live, h.deleted_head,
               json_string(fixed_text(h.record_label, 12)).c_str(), json_string(fixed_text(h.memo_label, 12)).c_str(),
               json_string(fixed_text(h.file_prefix, 3)).c_str(), json_string(fixed_text(h.record_prefix, 3)).c_str(),
               h.memo_size, h.created_time, h.created_date,
               date_text(h.created_date).empty() ? "null" : json_string(date_text(h.created_date)).c_str(),
               time_text(h.created_time).empty() ? "null" : json_string(time_text(h.created_time)).c_str());
  const auto fields = field_descriptors(file);
  std::fprintf(out, "  \"fields\": [");
  for (size_t i = 0; i < fields.size(); ++i) {
    const FieldDescriptor& f = fields[i];
    std::fprintf(out, "%s\n    {\"name\": %s, \"type\": \"%s\", \"declared\": \"%s\", \"offset\": %u, \"length\": %u, "
                 "\"int_digits\": %u, \"decimal_places\": %u, \"dim_index\": %u, \"picture_number\": %u}",
                 i ? "," : "", json_string(fixed_text(f.name, 16)).c_str(), type_name(f.field_type),
                 declared_type(f).c_str(), f.field_offset,
                 f.field_length, f.int_digits, f.decimal_places, f.dim_index, f.picture_number);
  }
  const auto keys = key_descriptors(file);
  const auto parts = key_parts(file);
  std::fprintf(out, "\n  ],\n  \"keys\": [");
  size_t part = 0;
  for (size_t i = 0; i < keys.size(); ++i) {
    const KeyDescriptor& k = keys[i];
    std::fprintf(out, "%s\n    {\"label\": %s, \"key_flags\": %u, \"key_length\": %u, \"parts\": [", i ? "," : "",
                 json_string(fixed_text(k.label, 16)).c_str(), k.key_flags, k.key_length);
    for (uint32_t p = 0; p < k.part_count && part < parts.size(); ++p, ++part)
      std::fprintf(out, "%s{\"field_type\": %u, \"field_number\": %u, \"field_offset\": %u, \"field_length\": %u}",
                   p ? ", " : "", parts[part].field_type, parts[part].field_number, parts[part].field_offset,
                   parts[part].field_length);
    std::fprintf(out, "]}");
  }
  const auto pictures = picture_entries(file);
  std::fprintf(out, "\n  ],\n  \"pictures\": [");
  for (size_t i = 0; i < pictures.size(); ++i)
    std::fprintf(out, "%s%s", i ? ", " : "",
                 json_string(text_value(pictures[i].text, pictures[i].length ? pictures[i].length - 1 : 0)).c_str());
  const auto arrays = array_descriptors(file);
  std::fprintf(out, "],\n  \"arrays\": [");
  for (size_t i = 0; i < arrays.size(); ++i) {
    const ArrayDescriptor& a = arrays[i];
    std::fprintf(out, "%s\n    {\"own_dims\": %u, \"total_dims\": %u, \"array_bytes\": %u, \"dims\": [", i ? "," : "",
                 a.own_dims, a.total_dims, a.array_bytes);
    for (uint32_t d = 0; d < a.total_dims; ++d)
      std::fprintf(out, "%s{\"count\": %u, \"stride\": %u}", d ? ", " : "", a.dims[d].count, a.dims[d].stride);
    std::fprintf(out, "]}");
  }
  if (!range.records) {
    std::fprintf(out, "\n  ]\n}\n");
    return;
  }
  // Each record object after the first is preceded by a comma.
  std::fprintf(out, "\n  ],\n  \"records\": [");
  RecordReader reader(file, range.first);
  bool first = true;
  // A range.first past record_count leaves the records array empty but still closes it properly.
  while (range.first <= h.record_count && reader.number() < range.last) {
    const uint8_t* r = reader.next();
    if (!r) break;
    std::fprintf(out, "%s\n    {\"number\": %u, \"deleted\": %s, \"link\": %u, \"fields\": {", first ? "" : ",",
                 reader.number(), record_is_deleted(r) ? "true" : "false", decode_record_prefix(r).link);
    first = false;
    for (size_t i = 0; i < fields.size(); ++i) {
      const FieldDescriptor& f = fields[i];
      auto values = field_values(f, arrays, r + RECORD_PREFIX_SIZE);
      // Numeric fields are written bare only when json_number accepts the text; anything else,
      // such as a damaged DECIMAL, becomes a JSON string.
      auto one = [&](const std::string& v) { return numeric(f.field_type) && json_number(v) ? v : json_string(v); };
      std::string key = fixed_text(f.name, 16);
      // An empty field name would give an empty key, so the field's 1-based position stands in,
      // e.g. "#3".
      if (key.empty()) key = "#" + std::to_string(i + 1);
      std::fprintf(out, "%s%s: ", i ? ", " : "", json_string(key).c_str());
      // Any field with a nonzero dim_index is written as a JSON array, even when field_values
      // returned one value for it.
      if (f.dim_index == 0) {
        std::fprintf(out, "%s", one(values[0]).c_str());
      } else {
        std::fprintf(out, "[");
        for (size_t v = 0; v < values.size(); ++v) std::fprintf(out, "%s%s", v ? ", " : "", one(values[v]).c_str());
        std::fprintf(out, "]");
      }
    }
    std::fprintf(out, "}");
    // memo or memo_unreadable appears only for files with the memo flag; a record without a memo
    // gets an empty string.
    if (h.file_flags & FILE_MEMO) {
      bool failed = false;
      std::string memo = memo_text(file, r, failed);
      if (failed) std::fprintf(out, ", \"memo_unreadable\": true");
      else std::fprintf(out, ", \"memo\": %s", json_string(memo).c_str());
    }
    std::fprintf(out, "}");
  }
  std::fprintf(out, "\n  ]\n}\n");
}

}  // namespace tvor
