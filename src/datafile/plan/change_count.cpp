#include "datafile/plan/change_count.h"

#include "datafile/format/memo_file.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/coding.h"
#include "values/decimal.h"
#include "values/numbers.h"

namespace tvor {
namespace {

uint8_t type_of(const FieldDescriptor& f) {
  return f.field_type & 0x0F;
}

bool is_text(uint8_t type) {
  return type == FT_STRING || type == FT_PICTURE || type == FT_GROUP;
}

bool blank_or_zero(uint8_t c) {
  return c == ' ' || c == 0;
}

// Length of a text without its trailing blanks (and zero bytes, which fixed
// fields written by other programs end with).
// DECIMALs of at most this many digits come back from the REAL they convert
// to: the REAL lies within a few units in its last place of the digits'
// value, far less than the half unit of the last digit that packing it
// again can stand (and tried on tens of millions of values of every size).
constexpr int DECIMAL_THROUGH_REAL_DIGITS = 13;

// Whether the first `count` nibbles of a DECIMAL are all digits: the first
// in byte 0's low nibble, then two to a byte (an even count leaves the last
// byte's low nibble out).
inline bool decimal_digits_valid(const uint8_t* value, int count) {
  if (count <= 0) return true;
  if ((value[0] & 0x0F) > 9) return false;
  const int pairs = (count - 1) / 2;
  for (int i = 1; i <= pairs; ++i)
    if ((value[i] >> 4) > 9 || (value[i] & 0x0F) > 9) return false;
  return count % 2 != 0 || (value[pairs + 1] >> 4) <= 9;
}

// A REAL is shown and written to 14 significant digits: one that comes back
// the same in them (cents through a DECIMAL, off in the last bit) has lost
// nothing, and counting it would show "2999.99 -> 2999.99" as a change.
// Two finite values further apart than a unit in the 14th digit of the
// larger (at most 1e-13 of it) cannot show the same 14 digits: no text needs
// writing to tell them apart.
inline bool plainly_apart(double back, double value) {
  const double larger = std::max(std::fabs(back), std::fabs(value));
  return std::isfinite(back) && std::isfinite(value) && std::fabs(back - value) > 1e-12 * larger;
}

bool same_fourteen_digits(double back, double value) {
  if (plainly_apart(back, value)) return false;
  return real_to_text(back) == real_to_text(value);
}

// Whether n bytes are all blanks, eight at a time.
inline bool all_blanks(const uint8_t* text, size_t n) {
  constexpr uint64_t BLANKS = 0x2020202020202020ull;
  size_t i = 0;
  for (; i + 8 <= n; i += 8)
    if (get_u64(text + i) != BLANKS) return false;
  for (; i < n; ++i)
    if (text[i] != ' ') return false;
  return true;
}

bool plain_text(uint8_t type) {
  return type == FT_STRING || type == FT_GROUP;
}

// An integer field's value: LONG and SHORT signed, BYTE unsigned.
inline int64_t integer_at(uint8_t type, const uint8_t* value) {
  switch (type) {
    case FT_LONG:
      return static_cast<int32_t>(get_u32(value));
    case FT_SHORT:
      return static_cast<int16_t>(get_u16(value));
    default:
      return value[0];
  }
}

// Whether n bytes are equal; values compared here are a few bytes long, where
// a call to memcmp costs more than the comparison.
inline bool same_bytes(const uint8_t* a, const uint8_t* b, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8)
    if (get_u64(a + i) != get_u64(b + i)) return false;
  for (; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

size_t text_length(const uint8_t* text, size_t size) {
  while (size > 0 && blank_or_zero(text[size - 1])) --size;
  return size;
}

const std::string* picture_of(const FieldDescriptor& field, const std::vector<std::string>& texts) {
  if (type_of(field) != FT_PICTURE) return nullptr;
  if (field.picture_number == 0 || field.picture_number > texts.size()) return nullptr;
  return &texts[field.picture_number - 1];
}

FieldDescriptor real_field() {
  FieldDescriptor f;
  f.field_type = FT_REAL;
  f.field_length = 8;
  return f;
}

double as_real(const FieldConversion& to_real, const uint8_t* value) {
  uint8_t bytes[8] = {};
  convert_value(to_real, value, bytes);
  return get_f64(bytes);
}

// The bytes a field takes: the whole array for an array field.
uint32_t field_extent(const FieldDescriptor& f, const std::vector<ArrayDescriptor>& arrays) {
  if (f.dim_index != 0 && f.dim_index <= arrays.size()) return arrays[f.dim_index - 1].array_bytes;
  return field_write_size(f);
}

// A GROUP that holds other fields of the layout: its bytes are its fields'.
bool is_container(const std::vector<FieldDescriptor>& fields,
                  const std::vector<ArrayDescriptor>& arrays, size_t index) {
  const FieldDescriptor& g = fields[index];
  if (type_of(g) != FT_GROUP) return false;
  const uint32_t end = g.field_offset + field_extent(g, arrays);
  for (size_t k = 0; k < fields.size(); ++k) {
    if (k != index && fields[k].field_offset >= g.field_offset && fields[k].field_offset < end)
      return true;
  }
  return false;
}

bool is_integer(uint8_t type) {
  return type == FT_LONG || type == FT_SHORT || type == FT_BYTE;
}

// Rank of an integer type by the values it holds (BYTE is unsigned, so it
// fits SHORT and LONG but nothing fits it).
int integer_rank(uint8_t type) {
  return type == FT_BYTE ? 0 : type == FT_SHORT ? 1 : 2;
}

// Conversions that give every value back, whatever it is: the same numeric
// type, text into text at least as long, a narrower integer into a wider one
// or a REAL, an integer into text wide enough for all its digits and sign.
bool always_comes_back(const FieldConversion& c) {
  const uint8_t in = c.in_type;
  const uint8_t out = c.out_type;
  if (in == out && !is_text(in) && in != FT_DECIMAL) return true;
  const bool plain_text_in = in == FT_STRING || in == FT_GROUP;
  const bool plain_text_out = out == FT_STRING || out == FT_GROUP;
  if (plain_text_in && plain_text_out) return c.out_length >= c.in_length;
  if (is_integer(in) && out == FT_REAL) return true;
  if (is_integer(in) && is_integer(out))
    return in != FT_BYTE ? integer_rank(out) > integer_rank(in) : true;
  if (is_integer(in) && plain_text_out) {
    const uint16_t digits = in == FT_BYTE ? 3 : in == FT_SHORT ? 6 : 11;
    return c.out_length >= digits;
  }
  return false;
}

// The offsets of every element of an array field in row-major order; a
// damaged descriptor gives at most `budget` of them.
std::vector<uint32_t> element_offsets(const FieldDescriptor& f,
                                      const std::vector<ArrayDescriptor>& arrays, uint32_t budget) {
  std::vector<uint32_t> offsets;
  if (f.dim_index == 0 || f.dim_index > arrays.size()) return offsets;
  const ArrayDescriptor& a = arrays[f.dim_index - 1];
  const uint32_t n = std::min<uint32_t>(a.total_dims, MAX_ARRAY_DIMS);
  if (n == 0) return offsets;
  for (uint32_t k = 0; k < n; ++k)
    if (a.dims[k].count == 0) return offsets;
  uint32_t index[MAX_ARRAY_DIMS] = {};
  while (offsets.size() < budget) {
    uint64_t at = f.field_offset;
    for (uint32_t k = 0; k < n; ++k) at += static_cast<uint64_t>(index[k]) * a.dims[k].stride;
    if (at > UINT32_MAX) break;
    offsets.push_back(static_cast<uint32_t>(at));
    int k = static_cast<int>(n) - 1;
    for (; k >= 0; --k) {
      if (++index[k] < a.dims[k].count) break;
      index[k] = 0;
    }
    if (k < 0) break;
  }
  return offsets;
}

bool numeric_picture(const FieldConversion& c) {
  if (!c.in_picture_ok) return false;
  const uint16_t kind = c.in_picture.flags & PIC_KIND_MASK;
  return kind != PIC_STRING && kind != PIC_PATTERN;
}

}  // namespace

bool ChangeCounts::any_change() const {
  for (const FieldChangeCount& f : fields)
    if (f.changed != 0) return true;
  for (const DroppedFieldCount& d : dropped)
    if (d.with_value != 0) return true;
  return memos.cut != 0 || memos.dropped != 0 || memos.unreadable != 0;
}

void prepare_value_text(const FieldDescriptor& field, const std::string* picture,
                        FieldConversion& to_text) {
  FieldDescriptor text;
  text.field_type = FT_STRING;
  text.field_length = VALUE_TEXT_MAX;
  prepare_field_conversion(field, picture, text, nullptr, to_text);
}

std::string value_text(const FieldConversion& to_text, const uint8_t* value) {
  uint8_t text[VALUE_TEXT_MAX];
  std::memset(text, ' ', sizeof text);
  convert_value(to_text, value, text);
  size_t n = sizeof text;
  while (n > 0 && text[n - 1] == ' ') --n;
  return std::string(reinterpret_cast<const char*>(text), n);
}

void ChangeCounter::prepare(const RecordLayout& input, const RecordLayout& output,
                            const std::vector<uint16_t>& sources, const RecordPlan* plan) {
  input_ = input;
  output_ = output;
  plan_ = plan;
  counts_ = ChangeCounts{};
  backs_.clear();
  dropped_.clear();
  const size_t out_count = output_.fields.size();
  counts_.fields.resize(out_count);
  last_counted_.assign(out_count, 0);
  std::vector<bool> taken(input_.fields.size(), false);
  // The output fields that take each input field.
  std::vector<std::vector<size_t>> takers(input_.fields.size());
  for (size_t i = 0; i < out_count; ++i) {
    const uint16_t source = i < sources.size() ? sources[i] : 0;
    if (source == 0 || source > input_.fields.size()) continue;
    taken[source - 1] = true;
    takers[source - 1].push_back(i);
    counts_.fields[i].input_field = source;
    // With the data copied as it stands every mapped value stays; converted
    // field by field, only a field the plan converts keeps its value.
    counts_.fields[i].counted = plan == nullptr && !is_container(output_.fields, output_.arrays, i);
  }
  if (plan != nullptr) {
    backs_.resize(plan->conversions.size());
    for (size_t c = 0; c < plan->conversions.size(); ++c) {
      Back& b = backs_[c];
      b.field = c < plan->conversion_fields.size() ? plan->conversion_fields[c] : 0;
      const FieldDescriptor& out = output_.fields[b.field];
      const FieldDescriptor& in = input_.fields[counts_.fields[b.field].input_field - 1];
      const std::string* in_picture = picture_of(in, input_.pictures);
      const std::string* out_picture = picture_of(out, output_.pictures);
      prepare_field_conversion(out, out_picture, in, in_picture, b.back);
      prepare_value_text(in, in_picture, b.show_in);
      prepare_value_text(out, out_picture, b.show_out);
      b.in_type = type_of(in);
      if (b.in_type == FT_REAL || b.in_type == FT_DECIMAL || b.in_type == FT_PICTURE)
        prepare_field_conversion(in, in_picture, real_field(), nullptr, b.in_as_real);
      b.compare_size = field_write_size(in);
      b.decimal_into_real = b.in_type == FT_DECIMAL && type_of(out) == FT_REAL &&
                            in.int_digits + in.decimal_places <= DECIMAL_THROUGH_REAL_DIGITS &&
                            b.compare_size == decimal_bytes(in.int_digits, in.decimal_places);
      b.int_digits = in.int_digits;
      b.decimal_places = in.decimal_places;
      // Fields that do not overlap leave every step's bytes as it wrote them.
      b.output_untouched = plan->refills.empty();
      b.back_fills_all = b.back.convertible && b.back.out_size == b.compare_size &&
                         b.back.out_type != FT_PICTURE;
      const uint8_t out_type = type_of(out);
      if (b.back.convertible && is_integer(b.in_type) && is_integer(out_type))
        b.check = Back::INTEGERS;
      else if (b.back.convertible && b.in_type == FT_REAL &&
               (is_integer(out_type) || out_type == FT_DECIMAL))
        b.check = Back::REAL_BACK;
      else if (b.back.convertible && plain_text(b.in_type) && plain_text(out_type))
        b.check = Back::TEXT_BACK;
      else if (b.back.convertible && plain_text(b.in_type) && is_integer(out_type) &&
               b.compare_size > 0 && b.back.out_length == b.compare_size)
        b.check = Back::DIGITS_BACK;
      b.cleared.assign(b.compare_size, 0);
      clear_field_value(in, b.cleared.data());
      b.out_cleared.assign(field_write_size(out), 0);
      clear_field_value(out, b.out_cleared.data());
      scratch_.resize(std::max<size_t>(scratch_.size(), b.compare_size));
      counts_.fields[b.field].counted = !is_container(output_.fields, output_.arrays, b.field);
    }
    // Input elements no step reads: a smaller output array drops them.
    lost_elements_.clear();
    for (size_t i = 0; i < out_count; ++i) {
      if (!counts_.fields[i].counted || counts_.fields[i].input_field == 0) continue;
      const FieldDescriptor& in = input_.fields[counts_.fields[i].input_field - 1];
      const std::vector<uint32_t> all = element_offsets(in, input_.arrays, 1u << 16);
      if (all.size() < 2) continue;
      std::vector<uint32_t> read;
      for (const Step& step : plan->steps)
        if (backs_[step.plan].field == i) read.push_back(step.in_offset);
      std::sort(read.begin(), read.end());
      FieldDescriptor element = in;
      element.dim_index = 0;
      for (uint32_t at : all) {
        if (std::binary_search(read.begin(), read.end(), at)) continue;
        element.field_offset = static_cast<uint16_t>(std::min<uint32_t>(at, UINT16_MAX));
        if (element.field_offset != at) continue;
        lost_elements_.push_back({static_cast<uint16_t>(i), plain_value(element, input_.pictures)});
      }
    }
    checked_steps_.clear();
    for (const Step& step : plan->steps) {
      const Back& b = backs_[step.plan];
      if (counts_.fields[b.field].counted && !always_comes_back(plan->conversions[step.plan]))
        checked_steps_.push_back(step);
    }
  }

  // A value inside the taken input field k, at [start, end), comes through
  // one of the output fields taking k: a plain field carries all of k; a GROUP
  // of fields is copied whole and then each of its own fields is cleared and
  // converted over its place, so the value comes through only where none of
  // them lies over it (a renamed field inside a GROUP of the same name is
  // otherwise lost without a word).
  auto carried = [&](size_t k, uint32_t start, uint32_t end) {
    const FieldDescriptor& whole = input_.fields[k];
    if (start < whole.field_offset) return true;  // only partly inside: as the field it overlaps
    for (size_t i : takers[k]) {
      if (!is_container(output_.fields, output_.arrays, i)) return true;
      const FieldDescriptor& group = output_.fields[i];
      const uint32_t group_start = group.field_offset;
      const uint32_t group_end = group_start + field_extent(group, output_.arrays);
      const uint32_t at = group_start + (start - whole.field_offset);
      const uint32_t at_end = at + (end - start);
      if (at_end > group_end) continue;  // a smaller GROUP cuts it
      bool covered = false;
      for (size_t m = 0; m < output_.fields.size() && !covered; ++m) {
        if (m == i) continue;
        const uint32_t ms = output_.fields[m].field_offset;
        const uint32_t me = ms + field_extent(output_.fields[m], output_.arrays);
        covered = ms >= group_start && me <= group_end && at < me && ms < at_end;
      }
      if (!covered) return true;
    }
    return false;
  };

  // Input fields no output field takes, leaving out GROUPs of other fields
  // and fields inside a field that is taken and carries them.
  for (size_t j = 0; j < input_.fields.size(); ++j) {
    if (taken[j] || is_container(input_.fields, input_.arrays, j)) continue;
    const FieldDescriptor& f = input_.fields[j];
    const uint32_t start = f.field_offset;
    const uint32_t end = start + field_extent(f, input_.arrays);
    bool inside_taken = false;
    for (size_t k = 0; k < input_.fields.size() && !inside_taken; ++k) {
      if (!taken[k]) continue;
      const uint32_t ks = input_.fields[k].field_offset;
      const uint32_t ke = ks + field_extent(input_.fields[k], input_.arrays);
      inside_taken = start < ke && ks < end && carried(k, start, end);
    }
    if (inside_taken || end == start) continue;
    Dropped d = plain_value(f, input_.pictures);
    d.index = counts_.dropped.size();
    d.extent = end - start;
    d.array = f.dim_index != 0 && f.dim_index <= input_.arrays.size();
    dropped_.push_back(d);
    DroppedFieldCount count;
    count.input_field = static_cast<uint16_t>(j + 1);
    counts_.dropped.push_back(count);
  }
}

ChangeCounter::Dropped ChangeCounter::plain_value(const FieldDescriptor& f,
                                                  const std::vector<std::string>& pictures) const {
  Dropped d;
  d.field = f;
  d.extent = field_write_size(f);
  d.text = is_text(type_of(f));
  const std::string* picture = picture_of(f, pictures);
  prepare_field_conversion(f, picture, real_field(), nullptr, d.as_real);
  d.picture_text = type_of(f) == FT_PICTURE && !numeric_picture(d.as_real);
  prepare_value_text(f, picture, d.show);
  return d;
}

// The checks most values take, small enough to stay in the loop over a
// record's fields; what they cannot settle goes to the general check.
[[gnu::always_inline]] inline bool ChangeCounter::value_comes_back(const Back& b, const uint8_t* in, const uint8_t* out) {
  // Every DECIMAL of so few digits, all of them digits, packs again from its
  // REAL into the same bytes: when the output holds that REAL, nothing needs
  // packing to tell.
  if (b.decimal_into_real && decimal_digits_valid(in, b.int_digits + b.decimal_places) &&
      (b.output_untouched ||
       get_u64(out) == std::bit_cast<uint64_t>(unpack_decimal(in, b.int_digits, b.decimal_places))))
    return true;
  switch (b.check) {
    case Back::INTEGERS:
      // Narrowed: the number fits the input's type again, whose bytes are
      // the same exactly when the numbers are.
      return integer_at(b.in_type, in) == integer_at(b.back.in_type, out);
    case Back::REAL_BACK: {
      const double value = get_f64(in);
      const double back = b.back.in_type == FT_DECIMAL
                              ? unpack_decimal(out, b.back.in_int_digits, b.back.in_decimal_places)
                              : static_cast<double>(integer_at(b.back.in_type, out));
      // The same bytes, or the same value (-0 and +0 are one).
      if (std::bit_cast<uint64_t>(back) == std::bit_cast<uint64_t>(value) || back == value)
        return true;
      if (plainly_apart(back, value)) return false;
      return same_fourteen_digits(back, value);
    }
    case Back::TEXT_BACK: {
      // Copied back, the text is the output's characters, padded with
      // blanks to the input's length: when those are the input's bytes,
      // it came back; else the text is looked at as below.
      const uint32_t n = std::min<uint32_t>(b.back.in_length, b.back.out_length);
      if (same_bytes(in, out, n) && all_blanks(in + n, b.back.out_length - n)) return true;
      break;
    }
    case Back::DIGITS_BACK: {
      // Converted back, the text is the integer's digits (cut to the field)
      // padded with blanks: it came back when the text is those digits with
      // nothing but blanks or zeros after them, and empty text when the
      // integer is the new field's empty value.
      const size_t n = text_length(in, b.compare_size);
      if (n == 0) return std::memcmp(out, b.out_cleared.data(), b.out_cleared.size()) == 0;
      char digits[24];
      const char* end = std::to_chars(digits, digits + sizeof digits,
                                      integer_at(b.back.in_type, out)).ptr;
      const size_t m = std::min<size_t>(static_cast<size_t>(end - digits), b.compare_size);
      return n == m && std::memcmp(digits, in, m) == 0;
    }
    case Back::GENERAL:
      break;
  }
  return comes_back_converted(b, in, out);
}

bool ChangeCounter::comes_back_converted(const Back& b, const uint8_t* in, const uint8_t* out) {
  uint8_t* again = scratch_.data();
  if (!b.back_fills_all) std::memcpy(again, b.cleared.data(), b.compare_size);
  convert_value(b.back, out, again);
  if (same_bytes(again, in, b.compare_size)) return true;
  if (is_text(b.in_type)) {
    const size_t n = text_length(in, b.compare_size);
    // Empty text that becomes the new field's empty value loses nothing.
    if (n == 0) return std::memcmp(out, b.out_cleared.data(), b.out_cleared.size()) == 0;
    if (n == text_length(again, b.compare_size) && std::memcmp(again, in, n) == 0) return true;
    // A date or number shown through a picture comes back in the picture's
    // own layout (" 1/02/90" for "01/02/90"): the value read is what counts,
    // unless the text did not read at all (0).
    if (b.in_type != FT_PICTURE || !numeric_picture(b.in_as_real)) return false;
    const double value = as_real(b.in_as_real, in);
    return value != 0.0 && value == as_real(b.in_as_real, again);
  }
  if (b.in_type != FT_REAL && b.in_type != FT_DECIMAL) return false;
  // -0 and +0 are one value.
  const double back = as_real(b.in_as_real, again);
  const double value = as_real(b.in_as_real, in);
  if (back == value) return true;
  if (b.in_type != FT_REAL) return false;
  return same_fourteen_digits(back, value);
}

bool ChangeCounter::holds_value(const Dropped& d, const uint8_t* data) const {
  const uint32_t length = input_.data_length;
  if (d.extent > length || d.field.field_offset > length - d.extent) return false;
  const uint8_t* value = data + d.field.field_offset;
  if (d.array || !d.text) {
    if (d.array || type_of(d.field) == FT_LONG || type_of(d.field) == FT_SHORT ||
        type_of(d.field) == FT_BYTE) {
      for (uint32_t k = 0; k < d.extent; ++k)
        if (d.text ? !blank_or_zero(value[k]) : value[k] != 0) return true;
      return false;
    }
    return as_real(d.as_real, value) != 0.0;  // REAL, DECIMAL: -0 holds nothing
  }
  if (text_length(value, d.extent) == 0) return false;
  if (type_of(d.field) != FT_PICTURE || d.picture_text) return true;
  return as_real(d.as_real, value) != 0.0;  // a number shown as 0 holds nothing
}

void ChangeCounter::count_record(uint32_t number, const uint8_t* in_data, const uint8_t* out_data) {
  ++counts_.live_records;
  if (plan_ != nullptr) {
    for (const Step& s : checked_steps_) {
      const Back& b = backs_[s.plan];
      FieldChangeCount& field = counts_.fields[b.field];
      if (last_counted_[b.field] == number) continue;
      if (value_comes_back(b, in_data + s.in_offset, out_data + s.out_offset)) continue;
      last_counted_[b.field] = number;
      if (field.changed++ < CHANGE_EXAMPLES) {
        field.examples.push_back({number, value_text(b.show_in, in_data + s.in_offset),
                                  value_text(b.show_out, out_data + s.out_offset)});
      }
    }
  }
  for (const LostElement& lost : lost_elements_) {
    FieldChangeCount& field = counts_.fields[lost.field];
    if (last_counted_[lost.field] == number || !holds_value(lost.element, in_data)) continue;
    last_counted_[lost.field] = number;
    if (field.changed++ < CHANGE_EXAMPLES)
      field.examples.push_back(
          {number,
           value_text(lost.element.show, in_data + lost.element.field.field_offset),
           {},
           true});
  }
  for (const Dropped& d : dropped_) {
    if (!holds_value(d, in_data)) continue;
    DroppedFieldCount& count = counts_.dropped[d.index];
    if (count.with_value++ < CHANGE_EXAMPLES)
      count.examples.push_back({number, value_text(d.show, in_data + d.field.field_offset), {}});
  }
}

namespace {

// The first CHANGE_EXAMPLES of two lists, each in record order, by record.
template <class T, class Record>
void merge_examples(std::vector<T>& into, const std::vector<T>& from, Record record) {
  std::vector<T> all = into;
  all.insert(all.end(), from.begin(), from.end());
  std::stable_sort(all.begin(), all.end(),
                   [&](const T& a, const T& b) { return record(a) < record(b); });
  if (all.size() > CHANGE_EXAMPLES) all.resize(CHANGE_EXAMPLES);
  into = std::move(all);
}

}  // namespace

void ChangeCounter::merge(const ChangeCounter& other) {
  const ChangeCounts& o = other.counts_;
  counts_.live_records += o.live_records;
  counts_.deleted_records += o.deleted_records;
  auto example_record = [](const ValueExample& e) { return e.record; };
  for (size_t i = 0; i < counts_.fields.size() && i < o.fields.size(); ++i) {
    counts_.fields[i].changed += o.fields[i].changed;
    merge_examples(counts_.fields[i].examples, o.fields[i].examples, example_record);
  }
  for (size_t i = 0; i < counts_.dropped.size() && i < o.dropped.size(); ++i) {
    counts_.dropped[i].with_value += o.dropped[i].with_value;
    merge_examples(counts_.dropped[i].examples, o.dropped[i].examples, example_record);
  }
  MemoCounts& m = counts_.memos;
  const MemoCounts& om = o.memos;
  m.handled += om.handled;
  m.cut += om.cut;
  m.dropped += om.dropped;
  m.unreadable += om.unreadable;
  auto number = [](uint32_t n) { return n; };
  merge_examples(m.cut_examples, om.cut_examples, number);
  merge_examples(m.dropped_examples, om.dropped_examples, number);
  merge_examples(m.unreadable_examples, om.unreadable_examples, number);
}

void ChangeCounter::memo_read(uint32_t number, const uint8_t* text, uint32_t in_size,
                              uint32_t out_size) {
  ++counts_.memos.handled;
  if (memo_text_cut(text, in_size, out_size) && counts_.memos.cut++ < CHANGE_EXAMPLES)
    counts_.memos.cut_examples.push_back(number);
}

void ChangeCounter::memo_unreadable(uint32_t number) {
  ++counts_.memos.handled;
  if (counts_.memos.unreadable++ < CHANGE_EXAMPLES)
    counts_.memos.unreadable_examples.push_back(number);
}

void ChangeCounter::memo_dropped(uint32_t number) {
  if (counts_.memos.dropped++ < CHANGE_EXAMPLES) counts_.memos.dropped_examples.push_back(number);
}

}  // namespace tvor
