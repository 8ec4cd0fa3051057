// The 14 significant digits that numbers are written with, computed exactly
// from a double's binary value instead of through printed text.
#pragma once

#include <cstdint>

namespace tvor {

// A value rounded to 14 significant digits: digits / 10^scale.
struct FourteenDigits {
  uint64_t digits = 0;  // 10^13 .. 10^14 (10^14 when rounding carried)
  int scale = 0;        // 0 .. 13
};

// For 1 <= a < 10^14: a rounded to 14 significant digits, half to even on
// its exact binary value, as printf's "%.14g" rounds. False outside that
// range (the caller takes the general path there).
bool fourteen_digits(double a, FourteenDigits& out);

}  // namespace tvor
