// tvdump's printing of an open data file as a table or as JSON.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "datafile/format/file_control.h"

namespace tvor {

// Which records to show: none (the header and descriptors only), or those
// numbered first..last that the file has.
struct DumpRange {
  bool records = true;
  uint32_t first = 1;
  uint32_t last = UINT32_MAX;
};

// Prints header, descriptors and records (fields decoded by type, deleted
// records marked, memo text when the memo file is open).
void dump_text(const FileControl& file, const DumpRange& range, std::FILE* out);
void dump_json(const FileControl& file, const DumpRange& range, std::FILE* out);

// A JSON string of screen bytes (code page 437 above 0x7F), quoted.
std::string json_text(const std::string& bytes);

// A standard date as YYYY-MM-DD and a standard time as HH:MM:SS.hh; "" for
// none (0) or a value outside the calendar or the day.
std::string date_text(uint32_t date);
std::string time_text(uint32_t time);

}  // namespace tvor
