#include "values/significant_digits.h"

#include <array>
#include <bit>
#include <cstddef>

namespace tvor {

namespace {

// 128-bit unsigned arithmetic, a GCC and Clang extension on 64-bit hosts.
__extension__ typedef unsigned __int128 Wide;

constexpr std::array<double, 14> TEN_TO = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,
                                           1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13};
constexpr std::array<uint64_t, 14> FIVE_TO = {1,       5,        25,        125,        625,
                                              3125,    15625,    78125,     390625,     1953125,
                                              9765625, 48828125, 244140625, 1220703125};

}  // namespace

bool fourteen_digits(double a, FourteenDigits& out) {
  if (!(a >= 1.0 && a < 1e14)) return false;
  int top = 13;
  while (a < TEN_TO[static_cast<size_t>(top)]) --top;
  const int f = 13 - top;
  // a = m * 2^(stored exponent - 1075), a normal number as a >= 1.
  const uint64_t bits = std::bit_cast<uint64_t>(a);
  const uint64_t m = (bits & 0x000FFFFFFFFFFFFFu) | 0x0010000000000000u;
  const int stored_exponent = static_cast<int>(bits >> 52);
  // a * 10^f = m * 5^f * 2^(stored exponent - 1075 + f), exact in 53 + 31
  // bits; a < 2^47 keeps the shift positive.
  const Wide scaled = static_cast<Wide>(m) * FIVE_TO[static_cast<size_t>(f)];
  const int shift = 1075 - stored_exponent - f;
  Wide n = scaled >> shift;
  const Wide dropped = scaled - (n << shift);
  const Wide half = static_cast<Wide>(1) << (shift - 1);
  if (dropped > half || (dropped == half && (n & 1) != 0)) ++n;
  out.digits = static_cast<uint64_t>(n);
  out.scale = f;
  return true;
}

}  // namespace tvor
