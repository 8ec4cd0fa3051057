// datafile/plan: A plan's counting pass: what a conversion would do to every
// record, nothing written.
//
// Counting what a conversion does to the values of a data file, record by
// record: per output field the records whose value would not come back when
// converted to the input field's type again, per input field left out of the
// new layout the records that hold a value in it, and per memo whether it is
// cut, dropped or unreadable. The counter looks at records the real
// conversion produced (record_convert.h); it never converts on its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datafile/convert/field_convert.h"
#include "datafile/convert/record_convert.h"

namespace tvor {

// Examples kept per field, memo kind and duplicate key.
constexpr size_t CHANGE_EXAMPLES = 3;

// One record's value before and after, as display text (code page 437 bytes,
// trailing blanks removed, at most VALUE_TEXT_MAX characters).
struct ValueExample {
  uint32_t record = 0;
  std::string old_value;
  std::string new_value;
  bool dropped = false;  // an array element the new, smaller array has no room for
};
constexpr uint16_t VALUE_TEXT_MAX = 40;

struct FieldChangeCount {
  uint16_t input_field = 0;  // 1-based; 0: a new field
  // False for a new field and for a GROUP that holds other fields (its fields
  // are counted one by one).
  bool counted = false;
  uint64_t changed = 0;
  std::vector<ValueExample> examples;
};

struct DroppedFieldCount {
  uint16_t input_field = 0;            // 1-based
  uint64_t with_value = 0;             // records holding a value that is not blank or zero
  std::vector<ValueExample> examples;  // new_value empty
};

struct MemoCounts {
  uint64_t handled = 0;     // live records with a memo that the conversion reads
  uint64_t cut = 0;         // text beyond the new memo size
  uint64_t dropped = 0;     // the new layout has no memos
  uint64_t unreadable = 0;  // written without a memo
  std::vector<uint32_t> cut_examples, dropped_examples, unreadable_examples;
};

struct ChangeCounts {
  uint64_t live_records = 0;
  uint64_t deleted_records = 0;
  std::vector<FieldChangeCount> fields;  // one per output field, in field order
  std::vector<DroppedFieldCount> dropped;
  MemoCounts memos;
  // Some value would not survive the conversion.
  bool any_change() const;
};

class ChangeCounter {
 public:
  // Sets the counter up for the fields of `output`, fed by `sources` (1-based
  // input field per output field, 0 none). `plan` is the conversion's plan
  // when records are converted field by field, nullptr when their data is
  // copied as it stands (no value changes then).
  void prepare(const RecordLayout& input, const RecordLayout& output,
               const std::vector<uint16_t>& sources, const RecordPlan* plan);

  // A live record: its input data and the output data the conversion made.
  void count_record(uint32_t number, const uint8_t* in_data, const uint8_t* out_data);
  void count_deleted() { ++counts_.deleted_records; }

  // Memos of live records, as the conversion meets them.
  void memo_read(uint32_t number, const uint8_t* text, uint32_t in_size, uint32_t out_size);
  void memo_unreadable(uint32_t number);
  void memo_dropped(uint32_t number);

  // Adds what `other` (prepared alike, fed other records) counted; the
  // examples kept are the first records of both.
  void merge(const ChangeCounter& other);

  const ChangeCounts& counts() const { return counts_; }

 private:
  // What is read for every record comes first, so that one check touches
  // a line or two of it (the conversions with their pictures are large).
  struct Back {
    uint16_t field = 0;  // output field index
    // How the value is looked at: as the conversion back and the comparison
    // of bytes and values do it in general, or, for the pairs below, the
    // same steps on the numbers themselves.
    enum Check : uint8_t {
      GENERAL,
      INTEGERS,   // a narrower integer: back when the numbers are equal
      REAL_BACK,  // a REAL into an integer or a DECIMAL: its REAL again
      TEXT_BACK,  // text into text: the same characters come back as they are
      DIGITS_BACK // text into an integer: the integer's digits come back as text
    };
    Check check = GENERAL;
    uint8_t in_type = 0;
    // A DECIMAL of at most DECIMAL_THROUGH_REAL_DIGITS digits into a REAL:
    // its digits (the input's int_digits and decimal_places) come back
    // from the REAL it converts to.
    bool decimal_into_real = false;
    uint8_t int_digits = 0, decimal_places = 0;
    // The output holds what this step wrote (no later field's clearing is
    // put back over it): the REAL there is the DECIMAL's own.
    bool output_untouched = false;
    // The conversion back writes every byte compared (a number, or text
    // padded to its length): nothing to clear before it.
    bool back_fills_all = false;
    uint32_t compare_size = 0;
    FieldConversion back;  // output value into the input field's type
    FieldConversion show_in, show_out;
    FieldConversion in_as_real;        // REAL, DECIMAL and pictures compare by value
    std::vector<uint8_t> cleared;      // the input field's cleared value
    std::vector<uint8_t> out_cleared;  // the output field's
  };
  struct Dropped {
    size_t index = 0;  // into counts_.dropped
    FieldDescriptor field;
    uint32_t extent = 0;
    bool text = false;
    bool picture_text = false;
    bool array = false;
    FieldConversion as_real, show;
  };

  bool value_comes_back(const Back& b, const uint8_t* in, const uint8_t* out);
  // The general part of it: the value converted back and compared.
  bool comes_back_converted(const Back& b, const uint8_t* in, const uint8_t* out);
  bool holds_value(const Dropped& d, const uint8_t* data) const;
  // Elements of an input array that no element of the output array takes
  // (a smaller DIM): a value in one is a value of that output field lost.
  struct LostElement {
    uint16_t field = 0;  // output field index
    Dropped element;     // the input element as a plain field
  };
  std::vector<LostElement> lost_elements_;
  Dropped plain_value(const FieldDescriptor& f, const std::vector<std::string>& pictures) const;

  RecordLayout input_, output_;
  const RecordPlan* plan_ = nullptr;
  std::vector<Back> backs_;             // one per plan conversion
  std::vector<Step> checked_steps_;     // the plan's steps whose values may change
  std::vector<uint32_t> last_counted_;  // per output field: the last record counted
  std::vector<Dropped> dropped_;
  std::vector<uint8_t> scratch_;
  ChangeCounts counts_;
};

// The value at `value` of a field as display text (see ValueExample).
std::string value_text(const FieldConversion& to_text, const uint8_t* value);

// Prepares the conversion of `field` values into display text.
void prepare_value_text(const FieldDescriptor& field, const std::string* picture,
                        FieldConversion& to_text);

}  // namespace tvor
