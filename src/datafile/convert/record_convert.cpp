#include "datafile/convert/record_convert.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "datafile/convert/field_convert.h"
#include "datafile/convert/field_mapping.h"
#include "datafile/convert/memo_decision.h"
#include "datafile/format/file_control.h"
#include "datafile/format/memo_file.h"
#include "datafile/format/record_access.h"
#include "datafile/pipeline/stream_writer.h"
#include "datafile/pipeline/block_pipe.h"
#include "datafile/pipeline/shared_range.h"
#include "platform/coding.h"

namespace tvor {
namespace {

// Most elements visited for one array field, and for the whole layout. A
// sound layout stays far below both (a record holds at most 65,530 data
// bytes); a damaged array descriptor (a count of 65,535 with stride 0, in
// four dimensions) cannot make the conversion run without end.
constexpr uint32_t MAX_FIELD_VISITS = 1u << 17;
constexpr uint32_t MAX_LAYOUT_VISITS = 1u << 22;

struct Dims {
  uint32_t n = 0;
  uint32_t count[MAX_ARRAY_DIMS] = {};
  uint32_t stride[MAX_ARRAY_DIMS] = {};
};

// The dimensions of a field; n = 0 for a plain field (or a dim_index that
// names no array descriptor, taken as plain).
Dims dims_of(const FieldDescriptor& field, const std::vector<ArrayDescriptor>& arrays) {
  Dims d;
  if (field.dim_index == 0 || field.dim_index > arrays.size()) return d;
  const ArrayDescriptor& a = arrays[field.dim_index - 1];
  d.n = std::min<uint32_t>(a.total_dims, MAX_ARRAY_DIMS);
  for (uint32_t k = 0; k < d.n; ++k) {
    d.count[k] = a.dims[k].count;
    d.stride[k] = a.dims[k].stride;
  }
  return d;
}

// Visits the index tuples of `d` in row-major order (the last index fastest),
// the first index only below first_limit, while the budgets last.
template <class Visit>
void walk_elements(const Dims& d, uint32_t first_limit, uint32_t& layout_budget, Visit visit) {
  if (d.n == 0) return;
  uint32_t budget = std::min(layout_budget, MAX_FIELD_VISITS);
  const uint32_t granted = budget;
  uint32_t limit[MAX_ARRAY_DIMS];
  for (uint32_t k = 0; k < d.n; ++k) {
    limit[k] = k == 0 ? std::min(d.count[0], first_limit) : d.count[k];
    if (limit[k] == 0) return;
  }
  uint32_t index[MAX_ARRAY_DIMS] = {};
  while (budget > 0) {
    --budget;
    visit(index);
    int k = static_cast<int>(d.n) - 1;
    for (; k >= 0; --k) {
      if (++index[k] < limit[k]) break;
      index[k] = 0;
    }
    if (k < 0) break;
  }
  layout_budget -= granted - budget;
}

uint64_t place(const Dims& d, const uint32_t* index, uint32_t dims_used) {
  uint64_t at = 0;
  for (uint32_t k = 0; k < dims_used; ++k) at += static_cast<uint64_t>(index[k]) * d.stride[k];
  return at;
}

bool inside(uint64_t offset, uint32_t size, uint32_t data_length) {
  return size <= data_length && offset <= data_length - size;
}

std::vector<std::string> picture_texts(const FileControl& file) {
  std::vector<std::string> texts;
  for (const PictureEntry& p : picture_entries(file)) {
    const uint8_t* end = std::find(p.text, p.text + p.length, uint8_t{0});
    texts.emplace_back(reinterpret_cast<const char*>(p.text), static_cast<size_t>(end - p.text));
  }
  return texts;
}

const std::string* picture_of(const FieldDescriptor& field, const std::vector<std::string>& texts) {
  if ((field.field_type & 0x0F) != FT_PICTURE) return nullptr;
  if (field.picture_number == 0 || field.picture_number > texts.size()) return nullptr;
  return &texts[field.picture_number - 1];
}

}  // namespace

RecordLayout record_layout(const FileControl& file) {
  RecordLayout layout;
  layout.fields = field_descriptors(file);
  layout.arrays = array_descriptors(file);
  layout.pictures = picture_texts(file);
  layout.data_length = file.header.record_length >= RECORD_PREFIX_SIZE
                           ? file.header.record_length - RECORD_PREFIX_SIZE
                           : 0;
  return layout;
}

namespace {

// Where each output field stands while the plan is built: the bytes the
// cleared record holds, and which of them an earlier field's conversion (or
// put-back) may have changed in a record being converted.
struct PlanBuilder {
  RecordPlan& plan;
  std::vector<uint8_t> changed;  // 1: the record may differ from plan.cleared here
  std::vector<uint32_t> elements;

  // Clears output field `f` (every element at `elements`) in the cleared
  // record. When an earlier conversion wrote into it, its cleared value must
  // also be put back at this point of every record: a refill before the next
  // step.
  void clear_field(const FieldDescriptor& f, uint32_t extent) {
    bool overlaps = false;
    for (uint32_t at : elements) {
      clear_field_value(f, plan.cleared.data() + at);
      if (!overlaps && std::memchr(changed.data() + at, 1, extent) != nullptr) overlaps = true;
    }
    if (!overlaps) return;
    // The field's bytes as runs, so that a contiguous array is one refill.
    uint32_t low = UINT32_MAX, high = 0;
    for (uint32_t at : elements) {
      low = std::min(low, at);
      high = std::max(high, at + extent);
    }
    std::vector<uint8_t> mask(high - low, 0);
    std::vector<uint8_t> value(high - low, 0);
    for (uint32_t at : elements) {
      clear_field_value(f, value.data() + (at - low));
      std::memset(mask.data() + (at - low), 1, extent);
    }
    for (uint32_t i = 0; i < mask.size();) {
      if (!mask[i]) {
        ++i;
        continue;
      }
      uint32_t j = i;
      while (j < mask.size() && mask[j]) ++j;
      plan.refills.push_back({static_cast<uint32_t>(plan.steps.size()), low + i, j - i,
                              static_cast<uint32_t>(plan.fill_pool.size())});
      plan.fill_pool.insert(plan.fill_pool.end(), value.begin() + i, value.begin() + j);
      std::memset(changed.data() + low + i, 1, j - i);
      i = j;
    }
  }

  void add_step(uint32_t conversion, uint32_t in_at, uint32_t out_at, uint32_t out_size) {
    plan.steps.push_back({conversion, in_at, out_at});
    std::memset(changed.data() + out_at, 1, out_size);
  }
};

// The steps and refills of a plan as moves, in the order they run; plain
// copies that continue one another in both records become one.
void plan_moves(RecordPlan& plan) {
  plan.moves.clear();
  auto fill = [&](const Refill& r) {
    plan.moves.push_back({Move::FILL, 0, r.pool_offset, r.out_offset, r.length});
  };
  size_t next = 0;
  for (size_t k = 0; k < plan.steps.size(); ++k) {
    for (; next < plan.refills.size() && plan.refills[next].before_step == k; ++next)
      fill(plan.refills[next]);
    const Step& s = plan.steps[k];
    const FieldConversion& c = plan.conversions[s.plan];
    if (!c.plain_copy) {
      plan.moves.push_back({Move::CONVERT, s.plan, s.in_offset, s.out_offset, 0});
      continue;
    }
    if (!plan.moves.empty()) {
      Move& last = plan.moves.back();
      if (last.kind == Move::COPY && last.from + last.bytes == s.in_offset &&
          last.to + last.bytes == s.out_offset) {
        last.bytes += c.out_size;
        continue;
      }
    }
    plan.moves.push_back({Move::COPY, 0, s.in_offset, s.out_offset, c.out_size});
  }
  for (; next < plan.refills.size(); ++next) fill(plan.refills[next]);
}

}  // namespace

void build_record_plan(const RecordLayout& input, const RecordLayout& output,
                       const std::vector<uint16_t>& sources, RecordPlan& plan) {
  plan = RecordPlan{};
  const std::vector<FieldDescriptor>& in_fields = input.fields;
  const std::vector<FieldDescriptor>& out_fields = output.fields;
  const std::vector<ArrayDescriptor>& in_arrays = input.arrays;
  const std::vector<ArrayDescriptor>& out_arrays = output.arrays;
  const std::vector<std::string>& in_pictures = input.pictures;
  const std::vector<std::string>& out_pictures = output.pictures;
  const uint32_t in_data = input.data_length;
  const uint32_t out_data = output.data_length;
  plan.in_data_length = in_data;
  uint32_t budget = MAX_LAYOUT_VISITS;

  // Every byte no field covers stays zero. Each output field in turn is
  // cleared and then converted into, so where fields overlap (a GROUP and its
  // members) a later field's clearing wins over an earlier field's value.
  plan.cleared.assign(out_data, 0);
  PlanBuilder builder{plan, std::vector<uint8_t>(out_data, 0), {}};
  plan.conversions.reserve(out_fields.size());
  for (size_t i = 0; i < out_fields.size(); ++i) {
    const FieldDescriptor& out = out_fields[i];
    const uint32_t extent = field_write_size(out);
    const Dims od = dims_of(out, out_arrays);
    builder.elements.clear();
    auto element_at = [&](uint64_t at) {
      if (extent > 0 && inside(at, extent, out_data))
        builder.elements.push_back(static_cast<uint32_t>(at));
    };
    if (od.n == 0) {
      element_at(out.field_offset);
    } else {
      walk_elements(od, od.count[0], budget, [&](const uint32_t* index) {
        element_at(out.field_offset + place(od, index, od.n));
      });
    }
    builder.clear_field(out, extent);

    const uint16_t source = i < sources.size() ? sources[i] : 0;
    if (source == 0 || source > in_fields.size()) continue;
    const FieldDescriptor& in = in_fields[source - 1];
    FieldConversion conversion;
    prepare_field_conversion(in, picture_of(in, in_pictures), out, picture_of(out, out_pictures),
                             conversion);
    if (!conversion.convertible) continue;
    const uint32_t plan_index = static_cast<uint32_t>(plan.conversions.size());
    plan.conversions.push_back(conversion);
    plan.conversion_fields.push_back(static_cast<uint16_t>(i));
    auto add_step = [&](uint64_t in_at, uint64_t out_at) {
      if (inside(in_at, conversion.in_size, in_data) &&
          inside(out_at, conversion.out_size, out_data))
        builder.add_step(plan_index, static_cast<uint32_t>(in_at), static_cast<uint32_t>(out_at),
                         conversion.out_size);
    };
    const Dims id = dims_of(in, in_arrays);
    if (od.n == 0 || id.n == 0) {
      add_step(in.field_offset, out.field_offset);  // the first element of an array
      continue;
    }
    walk_elements(od, id.count[0], budget, [&](const uint32_t* index) {
      // An element outside the input array's bounds in an inner dimension, or
      // in a dimension the input array lacks, stays cleared.
      for (uint32_t k = 1; k < od.n; ++k)
        if (k >= id.n || index[k] >= id.count[k]) return;
      add_step(in.field_offset + place(id, index, std::min(od.n, id.n)),
               out.field_offset + place(od, index, od.n));
    });
  }
  plan_moves(plan);
}

void convert_record_data(const RecordPlan& plan, const uint8_t* in_data, uint8_t* out_data) {
  if (!plan.cleared.empty()) std::memcpy(out_data, plan.cleared.data(), plan.cleared.size());
  for (const Move& m : plan.moves) {
    switch (m.kind) {
      case Move::CONVERT:
        convert_value(plan.conversions[m.plan], in_data + m.from, out_data + m.to);
        break;
      case Move::COPY:
        std::memcpy(out_data + m.to, in_data + m.from, m.bytes);
        break;
      case Move::FILL:
        std::memcpy(out_data + m.to, plan.fill_pool.data() + m.from, m.bytes);
        break;
    }
  }
}

void output_record_data(const RecordPlan* plan, const uint8_t* in_data, uint32_t in_length,
                        uint8_t* out_data, uint32_t out_length) {
  if (plan != nullptr) {
    convert_record_data(*plan, in_data, out_data);
    return;
  }
  const uint32_t n = std::min(in_length, out_length);
  std::memcpy(out_data, in_data, n);
  std::memset(out_data + n, 0, out_length - n);
}

namespace {

// Exclusive-or of every complete 16-bit word of the range with the key, eight
// bytes at a time; the same as scramble() but fast enough for every record.
void scramble_words(uint16_t key, uint8_t* bytes, size_t size) {
  if (key == 0) return;
  const uint8_t lo = static_cast<uint8_t>(key);
  const uint8_t hi = static_cast<uint8_t>(key >> 8);
  const uint8_t pattern_bytes[8] = {lo, hi, lo, hi, lo, hi, lo, hi};
  uint64_t pattern;
  std::memcpy(&pattern, pattern_bytes, 8);
  const size_t end = size & ~size_t{1};
  size_t i = 0;
  for (; i + 8 <= end; i += 8) {
    uint64_t v;
    std::memcpy(&v, bytes + i, 8);
    v ^= pattern;
    std::memcpy(bytes + i, &v, 8);
  }
  for (; i < end; i += 2) {
    bytes[i] ^= lo;
    bytes[i + 1] ^= hi;
  }
}

}  // namespace

bool picture_text(const FileControl& file, uint16_t number, std::string& text) {
  const std::vector<std::string> texts = picture_texts(file);
  if (number == 0 || number > texts.size()) return false;
  text = texts[number - 1];
  return true;
}

int convert_records(FileControl& input, FileControl& output, const FixedList& mapping,
                    RecordConversion& run) {
  run.memos_handled = 0;
  run.memos_unreadable = 0;
  run.memos_cut = 0;
  run.memos_dropped = 0;
  const DataFileHeader& ih = input.header;
  DataFileHeader& oh = output.header;
  oh.record_count = 0;
  oh.deleted_count = 0;
  oh.deleted_head = 0;
  oh.first_live = 0;
  oh.last_live = 0;
  const uint32_t in_length = ih.record_length;
  const uint32_t out_length = oh.record_length;
  if (in_length < RECORD_PREFIX_SIZE || out_length < RECORD_PREFIX_SIZE) return -1;
  const uint32_t in_data = in_length - RECORD_PREFIX_SIZE;
  const uint32_t out_data = out_length - RECORD_PREFIX_SIZE;

  const LayoutFlags& flags = run.flags;
  ConversionCounter* const counter = run.counter;
  const MemoDecision memos = decide_memos(ih, oh, flags);
  const bool in_encrypted = (ih.file_flags & FILE_ENCRYPT) != 0;
  const bool out_encrypted = (oh.file_flags & FILE_ENCRYPT) != 0;
  const uint16_t in_key = in_encrypted ? input.owner_key : 0;
  const uint16_t out_key = out_encrypted ? output.owner_key : 0;
  // The session decides when progress is shown (the screen only while records
  // are converted or rescrambled; --progress always).
  const bool report = static_cast<bool>(run.progress);
  // An unchanged layout is rewritten in the block it was read into: the data
  // only needs the two scramblings, which combine into one.
  const bool in_place = !flags.records_converted && in_length == out_length;

  RecordPlan plan;
  if (flags.records_converted)
    build_record_plan(record_layout(input), record_layout(output), mapping_input_fields(mapping),
                      plan);

  const uint32_t per_block = records_per_block(PASS_BLOCK_BYTES, std::max(in_length, out_length));
  // With a pipe the output blocks (and an unchanged layout's read blocks)
  // are the pipe's, handed on once written.
  BlockPipe* const pipe = run.blocks ? run.blocks : run.write_behind;
  const bool written_behind = !run.blocks && run.write_behind;
  const size_t pipe_bytes = static_cast<size_t>(per_block) * (in_place ? in_length : out_length);
  std::vector<uint8_t> in_block(in_place && pipe ? 0 : static_cast<size_t>(per_block) * in_length);
  std::vector<uint8_t> out_block(in_place || pipe ? 0
                                                  : static_cast<size_t>(per_block) * out_length);
  MemoReader in_memo(input, memos);
  // One byte more than the text, so that even a memo size of 0 has a buffer.
  std::vector<uint8_t> out_memo(memos.out_size + 1);

  // Converting fields is worth a second thread; copying or rescrambling an
  // unchanged layout is not.
  SharedRange sharing;
  if (run.share_conversion && flags.records_converted) sharing.start();

  const uint32_t total = ih.record_count;
  RecordBlocks blocks(record_span(input), per_block);
  // The output records go to the data file one block after another: past
  // the host's file cache while the key entries are collected beside the
  // conversion on more than one processor (they have better to do than copy
  // them, one is left for the writers behind, and the file is not read
  // back); else through the cache.
  StreamWriter stream;
  const StreamWriter::Route route = run.blocks != nullptr && run.share_conversion
                                        ? StreamWriter::Route::direct_where_possible
                                        : StreamWriter::Route::through_cache;
  if (!written_behind && stream.start(output.handle.get(), record_offset(oh, 1), route) != 0)
    return -1;
  uint32_t done = 0;
  while (blocks.more()) {
    if (run.stop && run.stop()) return CONVERT_STOPPED;
    uint8_t* const piped = pipe ? pipe->acquire(pipe_bytes) : nullptr;
    if (pipe && !piped) return CONVERT_CONSUMER_FAILED;  // the run is lost anyway
    uint8_t* const read_into = in_place && piped ? piped : in_block.data();
    const int64_t got = blocks.read(read_into);
    if (got < 0) return -1;  // unreadable input: nothing may be claimed as converted
    uint8_t* out_records = in_place ? read_into : (piped ? piped : out_block.data());
    // The record data first, every record on its own (shared with the helper
    // when there is one); then, in record order, what links records together.
    const SharedRange::Work convert_data = [&](uint32_t from, uint32_t to, unsigned worker) {
      for (uint32_t j = from; j < to; ++j) {
        const uint8_t* in_record = read_into + static_cast<size_t>(j) * in_length;
        uint8_t* in_values = read_into + static_cast<size_t>(j) * in_length + RECORD_PREFIX_SIZE;
        uint8_t* out_values =
            out_records + static_cast<size_t>(j) * out_length + RECORD_PREFIX_SIZE;
        // A report counts the live records' values, seen unscrambled.
        const bool counted = counter != nullptr && (in_record[0] & RECORD_DELETED_BIT) == 0;
        if (in_place && !counted) {
          scramble_words(in_key ^ out_key, in_values, in_data);
          continue;
        }
        scramble_words(in_key, in_values, in_data);
        if (in_place) {
          counter->live_record(worker, done + 1 + j, in_values, in_values);
          scramble_words(out_key, in_values, in_data);
          continue;
        }
        output_record_data(flags.records_converted ? &plan : nullptr, in_values, in_data,
                           out_values, out_data);
        if (counted) counter->live_record(worker, done + 1 + j, in_values, out_values);
        scramble_words(out_key, out_values, out_data);
      }
    };
    sharing.run(static_cast<uint32_t>(got), convert_data);
    for (uint32_t j = 0; j < got; ++j) {
      const uint32_t number = done + 1 + j;
      uint8_t* in_record = read_into + static_cast<size_t>(j) * in_length;
      uint8_t* out_record = out_records + static_cast<size_t>(j) * out_length;
      if (report && (number == 1 || number % CONVERT_PROGRESS_INTERVAL == 0 || number == total))
        run.progress(number);
      // Status and link are read before they are written: an unchanged
      // layout is converted in the block it was read into.
      const bool deleted = (in_record[0] & RECORD_DELETED_BIT) != 0;
      const uint32_t in_link = get_u32(in_record + 1);

      uint8_t status = RECORD_LIVE;
      uint32_t link = 0;
      if (deleted) {
        status = RECORD_DELETED;
        link = oh.deleted_head;
        oh.deleted_head = number;
        ++oh.deleted_count;
        if (counter != nullptr) counter->deleted_record();
      } else {
        if (oh.first_live == 0) oh.first_live = number;
        oh.last_live = number;
        if (in_link != 0 && memos.dropped) {
          ++run.memos_dropped;
          if (counter != nullptr) counter->memo_dropped(number);
        }
        if (memos.read && in_link != 0) {
          ++run.memos_handled;
          // A memo that cannot be read in full is dropped whole: the record
          // goes without a memo rather than with part of one. A memo the new
          // layout drops counts as dropped, not as read.
          const bool counted = counter != nullptr && !memos.dropped;
          if (in_memo.read(in_link) != 0) {
            ++run.memos_unreadable;
            if (counted) counter->memo_unreadable(number);
          } else {
            if (counted) counter->memo_read(number, in_memo.text());
            if (memos.write) {
              if (memo_text_cut(in_memo.text(), memos.in_size, memos.out_size)) ++run.memos_cut;
              std::memset(out_memo.data(), ' ', memos.out_size);
              std::memcpy(out_memo.data(), in_memo.text(),
                          std::min(memos.in_size, memos.out_size));
              if (write_memo_text(run.output_memo, output.memo_header, out_encrypted,
                                  output.owner_key, out_memo.data(), memos.out_size, link) != 0)
                return -1;
            } else {
              link = in_link;  // the memo file stays as it is
            }
          }
        }
      }
      out_record[0] = status;
      put_u32(out_record + 1, link);
    }
    const int64_t offset = static_cast<int64_t>(record_offset(oh, done + 1));
    if (got > 0 && !written_behind &&
        stream.append(out_records, static_cast<uint32_t>(got) * out_length) != 0)
      return -1;
    if (piped && got > 0)
      pipe->publish({out_records, done + 1, static_cast<uint32_t>(got), offset});
    // A short input file ends the conversion normally, with the records read.
    done += static_cast<uint32_t>(got);
    oh.record_count = done;
  }
  // Blocks written behind may still be on their way: the header, written
  // last, is the caller's then.
  if (written_behind) return CONVERT_DONE;
  if (stream.finish() != 0) return -1;
  return rewrite_header(output) == 0 ? 0 : -1;
}

}  // namespace tvor
