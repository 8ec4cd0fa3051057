#!/usr/bin/env bash
# Writes the example's old data file family (CUST.DAT, CUST.MEM, CUST.K01,
# CUST.K02) from OLDCUST.TAL and customers.txt with the project's own writer.
# Usage: examples/make_examples.sh BUILD_DIR
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
cd "$(dirname "$0")"
rm -f CUST.DAT CUST.MEM CUST.K0?
# A fixed creation stamp, so the committed files are the same on every run.
SOURCE_DATE_EPOCH=567993600 "$BUILD/bench/bench_restructure_data" OLDCUST.TAL CUSTOMERS CUST.DAT < customers.txt
