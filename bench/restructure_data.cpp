// Writes a data file family (data file, memo file, key files) for the FILE
// declaration of a label in a source program, with the project's own writers:
// the compiler, the target layout, the header writer, the record and memo
// writers and the key builder. It makes the shipped examples, the end-to-end
// fixtures and the benchmark data.
//
//   bench_restructure_data SOURCE LABEL DATAFILE [--synthetic N] < records
//
// Names are DOS names (C: is the working folder). The owner ID of an
// OWNER(variable) declaration comes from TVOR_OWNER_ID. Each input line is one
// record: "@DELETED" for a deleted record, else "NAME=value|NAME=value|..."
// where NAME is a field's name with or without its prefix, "NAME[k]" the k-th
// element of an array (row-major, from 1) and "MEMO" the memo text. Values are
// read as text into the field's type (the conversion of a STRING field).
// With --synthetic N, N records are made from the record number instead.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "datafile/convert/field_convert.h"
#include "datafile/format/memo_file.h"
#include "datafile/format/record_access.h"
#include "datafile/keys/duplicate_report.h"
#include "datafile/keys/key_build.h"
#include "platform/host_env.h"
#include "runtime/dos/file_services.h"
#include "runtime/memory/far_pool.h"
#include "session/steps/field_mapping_auto.h"
#include "session/steps/target_layout.h"

using namespace tvor;

namespace {

// Returns 1 so that each "return fail(...)" in main exits with status 1 after the reason is
// printed.
int fail(const std::string& why) {
  std::fprintf(stderr, "bench_restructure_data: %s\n", why.c_str());
  return 1;
}

struct FieldSlot {
  FieldDescriptor field;
  uint32_t elements = 1;
  uint32_t stride = 0;
};

// Elements and the distance between them, row-major over all dimensions.
void array_shape(const FieldSlot& slot, const std::vector<ArrayDescriptor>& arrays,
                 std::vector<uint32_t>& offsets) {
  // Lists the byte offset of every element, with the first dimension outermost. From offset 0,
  // dimensions (count 2, stride 10) and (count 3, stride 2) give 0, 2, 4, 10, 12, 14.
  offsets.clear();
  const FieldDescriptor& f = slot.field;
  // dim_index counts from 1; a 0, or a value past the array list, gives the one offset of a plain
  // field.
  if (f.dim_index == 0 || f.dim_index > arrays.size()) {
    offsets.push_back(f.field_offset);
    return;
  }
  const ArrayDescriptor& a = arrays[f.dim_index - 1u];
  offsets.push_back(f.field_offset);
  for (uint16_t d = 0; d < a.total_dims; ++d) {
    std::vector<uint32_t> next;
    for (uint32_t base : offsets)
      for (uint16_t k = 0; k < a.dims[d].count; ++k) next.push_back(base + k * a.dims[d].stride);
    offsets.swap(next);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return fail("usage: SOURCE LABEL DATAFILE [--synthetic N] < records");
  uint64_t synthetic = 0;
  // The synthetic count is read only when there are exactly six arguments; otherwise input lines
  // are read.
  if (argc == 6 && std::string(argv[4]) == "--synthetic") synthetic = std::stoull(argv[5]);
  ensure_far_pool();

  DeclarationTables tables;
  CompileRequest request{argv[1], argv[2], 0};
  CompileOptions options;
  options.silent_batch = true;
  CompileResult result;
  // Compiling must succeed, find the FILE of the label and report no errors before anything is
  // written.
  if (compile(request, tables, result, options) != 0 || !result.file_found ||
      result.error_count != 0)
    return fail("the source does not compile");
  DeclaredFile declared;
  if (!read_declared_file(tables, declared)) return fail("no declaration");
  // The tables are released once the declaration has been copied into declared.
  tables.release();

  FileControl out;
  if (build_target_layout(declared, out) != 0) return fail("out of memory");
  // A declared owner text is used when its length is nonzero; otherwise the owner comes from
  // TVOR_OWNER_ID, and an empty result stops the run.
  if (declared.file.file_flags & FILE_OWNER) {
    std::string owner = declared.file.owner_len
                            ? declared.file.owner_id.substr(0, declared.file.owner_len)
                            : host_env("TVOR_OWNER_ID").value_or("");
    if (owner.empty()) return fail("OWNER(variable) needs TVOR_OWNER_ID");
    prepare_owner_key(owner, out);
  }
  out.name = argv[3];
  out.handle.reset(create_file(out.name, 0));
  if (!out.handle.is_open()) return fail("cannot create " + out.name);
  // The header is written now, with no records, and rewritten at the end with the record counts
  // and the deleted chain.
  if (write_header_and_descriptors(out) != 0) return fail("cannot write the header");
  FileHandle memo = NO_FILE;
  const bool has_memo = (out.header.file_flags & FILE_MEMO) != 0;
  std::string memo_name = out.name;
  // The memo file takes the data file's name with the extension .MEM.
  force_ext(memo_name, ".MEM");
  if (has_memo) {
    if (create_memo_file(memo_name) != 0) return fail("cannot create the memo file");
    memo = open_file(memo_name, OPEN_READ_WRITE);
    // The memo file's header is read into out.memo_header after the file is created.
    if (memo == NO_FILE || read_file(memo, out.memo_header, MEMO_HEADER_SIZE) != MEMO_HEADER_SIZE)
      return fail("cannot open the memo file");
    if (allocate_memo_buffer(out) != 0) return fail("out of memory");
  }

  std::vector<FieldDescriptor> fields = field_descriptors(out);
  std::vector<ArrayDescriptor> arrays = array_descriptors(out);
  std::map<std::string, size_t> by_name;
  for (size_t i = 0; i < fields.size(); ++i) {
    // Each field can be looked up by its raw 16-byte name or by its displayed name. emplace keeps
    // the first entry, so on a name clash the earlier field wins.
    by_name.emplace(fixed_text(fields[i].name, 16), i);
    by_name.emplace(displayed_field_name(fields[i], out.header), i);
  }
  // Text values are read through the conversion of a STRING field.
  FileControl text_side;
  // Input values are cut to 255 characters, the width of the STRING field they are converted from.
  constexpr uint16_t TEXT_WIDTH = 255;
  FieldDescriptor text_field;
  text_field.field_type = FT_STRING;
  text_field.field_length = TEXT_WIDTH;
  std::vector<FieldConversion> plans(fields.size());
  std::vector<PictureEntry> pictures = picture_entries(out);
  for (size_t i = 0; i < fields.size(); ++i) {
    std::string picture;
    uint16_t p = fields[i].picture_number;
    bool has_picture = p != 0 && p <= pictures.size();
    if (has_picture) picture = reinterpret_cast<const char*>(pictures[p - 1u].text);
    // Each plan converts the 255-byte text into field i's type, using the field's picture when the
    // field has one.
    prepare_field_conversion(text_field, nullptr, fields[i], has_picture ? &picture : nullptr,
                             plans[i]);
  }

  const uint32_t length = out.header.record_length;
  std::vector<uint8_t> record(length);
  std::vector<uint32_t> offsets;
  uint8_t text[TEXT_WIDTH];
  auto put_value = [&](size_t i, uint32_t element, const std::string& value) {
    FieldSlot slot{fields[i]};
    array_shape(slot, arrays, offsets);
    // An element past the array's last one returns false, which the caller reports as an unknown
    // field.
    if (element >= offsets.size()) return false;
    std::memset(text, ' ', TEXT_WIDTH);
    std::memcpy(text, value.data(), std::min<size_t>(value.size(), TEXT_WIDTH));
    uint8_t* at = record.data() + RECORD_PREFIX_SIZE + offsets[element];
    // The slot is cleared first, so the converted value does not sit on top of older bytes.
    clear_field_value(fields[i], at);
    convert_value(plans[i], text, at);
    return true;
  };
  auto clear_record = [&] {
    std::fill(record.begin(), record.end(), 0);
    record[0] = RECORD_LIVE;
    for (size_t i = 0; i < fields.size(); ++i) {
      // Only the low four bits of the type are compared; group fields are skipped because their
      // member fields are cleared on their own.
      if ((fields[i].field_type & 0x0F) == FT_GROUP) continue;
      FieldSlot slot{fields[i]};
      array_shape(slot, arrays, offsets);
      for (uint32_t off : offsets) clear_field_value(fields[i], record.data() + RECORD_PREFIX_SIZE + off);
    }
  };

  RecordWriter writer(out);
  uint32_t number = 0;
  // Records are numbered from 1 in the order written. A deleted record stores the previous chain
  // head and then becomes the head itself: deleting records 2 and 5 leaves the head at 5, and
  // record 5 links to 2.
  auto finish_record = [&](bool deleted, const std::string& memo_text) {
    ++number;
    if (deleted) {
      std::fill(record.begin(), record.end(), 0);
      record[0] = RECORD_DELETED;
      uint32_t link = out.header.deleted_head;
      std::memcpy(record.data() + 1, &link, 4);
      out.header.deleted_head = number;
      ++out.header.deleted_count;
    } else {
      // The memo buffer is blank-filled and takes at most memo_size bytes of text; records without
      // a MEMO item write no memo.
      if (has_memo && !memo_text.empty()) {
        uint8_t* buffer = memo_buffer(out);
        std::memset(buffer, ' ', out.header.memo_size);
        std::memcpy(buffer, memo_text.data(), std::min<size_t>(memo_text.size(), out.header.memo_size));
        if (write_memo(memo, out, record.data()) != 0) return false;
      }
      // first_live is set only by the first live record, while last_live moves with every live
      // record.
      if (out.header.first_live == 0) out.header.first_live = number;
      out.header.last_live = number;
    }
    // A failed append (a return of 0) makes the caller stop the run.
    return writer.append(record.data()) != 0;
  };

  if (synthetic) {
    for (uint64_t n = 1; n <= synthetic; ++n) {
      clear_record();
      for (size_t i = 0; i < fields.size(); ++i) {
        uint8_t type = fields[i].field_type & 0x0F;
        if (type == FT_GROUP) continue;
        std::string value;
        switch (type) {
          case FT_STRING:
          case FT_PICTURE:
            // STRING values alternate in case, "NAME " when n is a multiple of 3. For example, n=1
            // and i=0 give "Name 7919".
            value = (n % 3 ? "Name " : "NAME ") + std::to_string((n * 7919 + i) % 1000003);
            break;
          case FT_REAL: value = std::to_string(n % 100000) + ".25"; break;
          case FT_DECIMAL: value = std::to_string(n % 1000) + ".5"; break;
          default: value = std::to_string((n * 31 + i) % 100000); break;
        }
        put_value(i, 0, value);
      }
      if (!finish_record(false, "")) return fail("cannot write a record");
    }
  } else {
    std::string line;
    while (std::getline(std::cin, line)) {
      // Blank lines and lines starting with '#' are skipped and take no record number.
      if (line.empty() || line[0] == '#') continue;
      if (line == "@DELETED") {
        if (!finish_record(true, "")) return fail("cannot write a record");
        continue;
      }
      clear_record();
      std::string memo_text;
      size_t start = 0;
      // The loop runs once past a final '|', and items without '=' are skipped.
      while (start <= line.size()) {
        size_t bar = line.find('|', start);
        std::string item = line.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        start = bar == std::string::npos ? line.size() + 1 : bar + 1;
        size_t eq = item.find('=');
        if (eq == std::string::npos) continue;
        std::string name = item.substr(0, eq), value = item.substr(eq + 1);
        if (name == "MEMO") {
          memo_text = value;
          continue;
        }
        uint32_t element = 0;
        size_t bracket = name.find('[');
        if (bracket != std::string::npos) {
          // The index counts from 1, so NAME[2] selects element 1.
          element = static_cast<uint32_t>(std::stoul(name.substr(bracket + 1)) - 1);
          name = name.substr(0, bracket);
        }
        auto it = by_name.find(name);
        // An unknown name, or an element out of range, stops the whole run.
        if (it == by_name.end() || !put_value(it->second, element, value))
          return fail("no field " + item);
      }
      if (!finish_record(false, memo_text)) return fail("cannot write a record");
    }
  }
  // Records are flushed before the header is rewritten with the final counts.
  if (writer.flush() != 0 || rewrite_header(out) != 0) return fail("cannot write the file");
  if (memo != NO_FILE) close_file(memo);

  // The key files are built from the finished data file, after the memo file has been closed.
  const KeyRecordSource source = key_record_source(out, out.handle.get());
  DuplicateReport report;
  if (build_key_files(source, out.name, key_descriptors(out), key_parts(out), report) != 0)
    return fail("cannot build the key files");
  close_data_file(out);
  return 0;
}
