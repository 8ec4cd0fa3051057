#!/usr/bin/env bash
# Picture format + read round trip per value, against snprintf/strtod.
set -euo pipefail
exe="$BUILD/bench/bench_values_convert"
if [ ! -x "$exe" ]; then
  cmake --build "$BUILD" --target bench_values_convert >/dev/null
fi
"$exe" "${VALUES_BENCH_COUNT:-1000000}"
