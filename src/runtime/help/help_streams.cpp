#include "runtime/help/help_streams.h"

#include <algorithm>

namespace tvor {

namespace {

void emit(std::vector<uint8_t>& out, size_t wanted, const uint8_t* cell, int cell_size,
          unsigned count) {
  for (unsigned n = 0; n < count && out.size() < wanted; ++n)
    for (int b = 0; b < cell_size && out.size() < wanted; ++b) out.push_back(cell[b]);
}

}  // namespace

int expand_help_stream(const uint8_t* data, size_t size, int cell_size, size_t wanted,
                       std::vector<uint8_t>& out) {
  out.clear();
  out.reserve(wanted);
  size_t p = 0;
  bool runs = true;
  uint8_t marker = HELP_RUN_TWO_BYTE;
  if (cell_size == 1) {
    if (size == 0) return wanted == 0 ? 0 : -1;
    runs = data[0] != 0;
    marker = HELP_RUN_ONE_BYTE;
    p = 1;
  }
  const size_t csize = static_cast<size_t>(cell_size);
  while (out.size() < wanted) {
    if (runs && p < size && data[p] == marker) {
      if (size - p < 2 + csize) break;  // a run cut short
      emit(out, wanted, data + p + 1, cell_size, data[p + 1 + csize]);
      p += 2 + csize;
    } else {
      if (size - p < csize) break;
      emit(out, wanted, data + p, cell_size, 1);
      p += csize;
    }
  }
  return out.size() == wanted ? 0 : -1;
}

std::vector<uint8_t> compress_help_stream(const std::vector<uint8_t>& given, int cell_size) {
  const size_t csize = static_cast<size_t>(cell_size);
  // A flag stream of an odd cell count ends in half a two-byte cell: pad it.
  std::vector<uint8_t> bytes = given;
  bytes.resize((bytes.size() + csize - 1) / csize * csize, 0);
  const uint8_t marker = cell_size == 1 ? HELP_RUN_ONE_BYTE : HELP_RUN_TWO_BYTE;
  // A run costs 2 + cell bytes: it pays from 3 equal cells (two-byte cells)
  // or 4 (one-byte cells) on.
  const size_t worth = cell_size == 1 ? 4 : 3;
  std::vector<uint8_t> out;
  if (cell_size == 1) out.push_back(0);  // the runs byte, set below when a run is written
  bool any_run = false;
  size_t cells = bytes.size() / csize;
  size_t i = 0;
  while (i < cells) {
    const uint8_t* cell = bytes.data() + i * csize;
    size_t same = 1;
    while (i + same < cells && same < 255 && std::equal(cell, cell + csize, cell + same * csize))
      ++same;
    if (same >= worth || cell[0] == marker) {
      out.push_back(marker);
      out.insert(out.end(), cell, cell + csize);
      out.push_back(static_cast<uint8_t>(same));
      any_run = true;
      i += same;
    } else {
      out.insert(out.end(), cell, cell + csize);
      ++i;
    }
  }
  if (cell_size == 1 && any_run) out[0] = 1;
  return out;
}

}  // namespace tvor
