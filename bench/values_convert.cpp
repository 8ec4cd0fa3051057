// Throughput of the picture path that record conversion takes for every
// picture field: a REAL written as text, formatted through a picture, read
// back and turned into a REAL again. The anchor is the C library doing the
// nearest equivalent (snprintf "%.2f" and strtod) on the same values.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "values/format.h"
#include "values/numbers.h"
#include "values/read.h"

using namespace tvor;

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 1000000;
  std::mt19937_64 rng(1);
  std::vector<double> values(static_cast<size_t>(count));
  for (double& v : values) v = static_cast<double>(static_cast<int64_t>(rng() % 2000000000) - 1000000000) / 100.0;

  Picture p;
  if (compile_picture("N-15.2", p) != 0) return 1;
  char shown[256];
  std::vector<double> back(values.size());
  const auto t0 = std::chrono::steady_clock::now();
  for (size_t i = 0; i < values.size(); ++i) {
    format_value(real_to_text(values[i]), p, shown);
    back[i] = text_to_real(read_value(shown, &p));
  }
  const auto t1 = std::chrono::steady_clock::now();
  char text[64];
  std::vector<double> anchor_back(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    std::snprintf(text, sizeof text, "%15.2f", values[i]);
    anchor_back[i] = std::strtod(text, nullptr);
  }
  const auto t2 = std::chrono::steady_clock::now();
  const double ours = std::chrono::duration<double>(t1 - t0).count();
  const double anchor = std::chrono::duration<double>(t2 - t1).count();
  std::printf("values_convert: %d values through @N-15.2 in %.3f s (%.2f M/s)\n", count, ours, count / ours / 1e6);
  std::printf("anchor snprintf+strtod: %.3f s (%.2f M/s)\n", anchor, count / anchor / 1e6);
  std::printf("ratio to anchor: %.2f x the anchor's time\n", ours / anchor);
  // Both paths must give back every value exactly.
  size_t mismatches = 0;
  for (size_t i = 0; i < values.size(); ++i) mismatches += back[i] != anchor_back[i] ? 1 : 0;
  std::printf("values not given back: %zu\n", mismatches);
  return mismatches == 0 ? 0 : 1;
}
