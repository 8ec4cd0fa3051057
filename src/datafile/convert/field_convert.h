// Field value conversion: one input field value (or array element) in, one
// output field value out, for every pair of field types. The conversion never
// fails: text that does not read as a number gives 0, numbers that do not fit
// wrap, text is cut on the right or padded with blanks.
//
// A conversion is prepared once per pair of fields (pictures compiled, sizes
// worked out) and then applied to every record, so that converting a record
// costs no allocation and no picture compilation.
#pragma once

#include <cstdint>
#include <string>

#include "datafile/format/data_file_format.h"
#include "values/picture.h"

namespace tvor {

struct FileControl;

// Bytes a value of the field takes in a record: 4 LONG, 8 REAL, 1 BYTE,
// 2 SHORT, the packed size of a DECIMAL, field_length for STRING, PICTURE and
// GROUP; 0 for an unknown type code (such a field is never converted).
uint32_t field_value_size(const FieldDescriptor& field);

// Bytes a conversion or a clearing writes into the field: field_value_size,
// except that a DECIMAL never writes past its field_length.
uint32_t field_write_size(const FieldDescriptor& field);

// Writes the cleared value of the field at `value`: blanks for STRING, PICTURE
// and GROUP, zero bytes otherwise (a REAL clears to 0.0), over field_write_size.
void clear_field_value(const FieldDescriptor& field, uint8_t* value);

// A prepared conversion of values of one input field into one output field.
struct FieldConversion {
  uint8_t in_type = 0;  // low four bits of field_type
  uint8_t out_type = 0;
  uint16_t in_length = 0;
  uint16_t out_length = 0;
  uint8_t in_int_digits = 0, in_decimal_places = 0;
  uint8_t out_int_digits = 0, out_decimal_places = 0;
  uint32_t in_size = 0;         // bytes read at the input address
  uint32_t out_size = 0;        // bytes written at the output address, at most
  bool convertible = false;     // both type codes known
  bool same_picture = false;    // equal picture texts: display text copied as it stands
  bool in_picture_ok = false;   // the input picture compiled
  bool out_picture_ok = false;  // the output picture compiled
  bool plain_copy = false;      // converting is copying out_size bytes as they stand
  Picture in_picture{};
  Picture out_picture{};
};

// Prepares the conversion. `in_picture` and `out_picture` are the picture
// texts (without "@" and the terminating zero) of FT_PICTURE fields, nullptr
// when the field has no picture entry. A picture that does not compile is
// handled safely: on the input side its display text is read as plain text,
// on the output side the field keeps its cleared value.
void prepare_field_conversion(const FieldDescriptor& in, const std::string* in_picture,
                              const FieldDescriptor& out, const std::string* out_picture,
                              FieldConversion& plan);

// Converts the value at `in_value` (plan.in_size bytes) into `out_value`
// (at most plan.out_size bytes are written; bytes the value does not fill keep
// what they held, which is the cleared value in a conversion).
void convert_value(const FieldConversion& plan, const uint8_t* in_value, uint8_t* out_value);

// The text of picture `number` (1-based) of a file, cut at its terminating
// zero; false when the file has no such picture.
bool picture_text(const FileControl& file, uint16_t number, std::string& text);

}  // namespace tvor
