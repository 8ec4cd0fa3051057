// The compressed streams of a help screen: cells with runs.
//
// Two-byte cells: a run is the byte 0xFF, a cell (2 bytes) and a count byte;
// every other byte pair is one literal cell. A cell whose first byte is 0xFF
// can therefore only be written as a run.
//
// One-byte cells: the stream's first byte says whether runs are used (0: no
// runs). With runs, a run is the byte 0x00, a cell (1 byte) and a count byte;
// every other byte is one literal cell, so a zero cell is always a run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tvor {

constexpr uint8_t HELP_RUN_TWO_BYTE = 0xFF;
constexpr uint8_t HELP_RUN_ONE_BYTE = 0x00;

// Expands `size` stream bytes of cells of `cell_size` (1 or 2) bytes into
// exactly `wanted` bytes in `out`. A run reaching past `wanted` is cut there,
// and bytes after it are ignored. Returns 0, or -1 when the stream ends before
// `wanted` bytes (a damaged screen: `out` then holds what there was).
int expand_help_stream(const uint8_t* data, size_t size, int cell_size, size_t wanted,
                       std::vector<uint8_t>& out);

// The stream for `bytes` (a last part cell is padded with zeros): runs where they save
// room or where a cell cannot be a literal. One-byte streams start with the
// runs byte (0 when the stream needs no run).
std::vector<uint8_t> compress_help_stream(const std::vector<uint8_t>& bytes, int cell_size);

}  // namespace tvor
