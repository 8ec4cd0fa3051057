#!/usr/bin/env bash
# (b) Converting 1,000,000 records of 12 fields with type changes and
# rebuilding 3 keys (a LONG, a 20-character NOCASE string, a string and LONG
# composite), against two anchors: the disk's own time for the bytes the
# restructure writes (`dd ... conv=fsync` of as many bytes as its data and
# key files hold; target: at most 3 times it) and the sqlite3 command-line
# program doing the same restructure of the same rows (new table, INSERT ...
# SELECT with the casts, drop, rename, the three indexes; target: ratio <=
# 0.15), on both cores and with the process (and the anchors) held to one
# core, with the peak memory of ours (target: under 64 MiB).
# Runs in threes, RESTRUCTURE_BENCH_RUNS of them (default 5): each times ours
# on a fresh copy of the input, dd, and sqlite3 on a fresh copy of its
# database; the medians are compared.
# RESTRUCTURE_BENCH_RECORDS sets the record count; the same runs follow at
# ten times the count (RESTRUCTURE_BENCH_10M_RUNS threes, default 3; some
# minutes, most of them sqlite3's) unless RESTRUCTURE_BENCH_10M=0.
set -euo pipefail
source "$(dirname "$0")/restructure_common.inc"
command -v sqlite3 >/dev/null || { echo "restructure_convert: sqlite3 missing (scripts/setup)" >&2; exit 1; }
N=${RESTRUCTURE_BENCH_RECORDS:-1000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
write_convert_sources

# The same rows, by the generator's rule for field i of record n: texts
# ("Name "/"NAME " and (n*7919+i) mod 1000003), reals (n mod 100000 + 0.25),
# decimals (n mod 1000 + 0.5) and integers ((n*31+i) mod 100000).
make_database() {
sqlite3 ROWS.DB >/dev/null <<SQL
PRAGMA journal_mode=OFF;
PRAGMA synchronous=OFF;
CREATE TABLE cv (id INTEGER, name TEXT, city TEXT, code TEXT, amount REAL, qty INTEGER,
  price REAL, score INTEGER, flag INTEGER, note TEXT, total REAL, ref INTEGER);
WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < $1)
INSERT INTO cv SELECT
  (n*31+0) % 100000,
  substr(CASE WHEN n % 3 THEN 'Name ' ELSE 'NAME ' END || ((n*7919+1) % 1000003), 1, 20),
  substr(CASE WHEN n % 3 THEN 'Name ' ELSE 'NAME ' END || ((n*7919+2) % 1000003), 1, 20),
  substr(CASE WHEN n % 3 THEN 'Name ' ELSE 'NAME ' END || ((n*7919+3) % 1000003), 1, 8),
  (n % 100000) + 0.25, (n*31+5) % 100000, (n % 1000) + 0.5, (n*31+7) % 100000 % 32768,
  (n*31+8) % 256,
  substr(CASE WHEN n % 3 THEN 'Name ' ELSE 'NAME ' END || ((n*7919+9) % 1000003), 1, 30),
  (n % 100000) + 0.25, (n*31+11) % 100000
FROM s;
SQL
}
cat > RESTRUCTURE.SQL <<'SQL'
PRAGMA journal_mode=OFF;
PRAGMA synchronous=OFF;
BEGIN;
CREATE TABLE cv_new (id INTEGER, name TEXT, city TEXT, code INTEGER, amount NUMERIC, qty INTEGER,
  price REAL, score INTEGER, flag INTEGER, note TEXT, total INTEGER, ref INTEGER);
INSERT INTO cv_new SELECT id, name, city, CAST(code AS INTEGER), ROUND(amount, 2),
  CAST(qty AS INTEGER) % 65536, CAST(price AS REAL), score, flag, substr(note, 1, 20),
  CAST(total AS INTEGER), ref FROM cv;
DROP TABLE cv;
ALTER TABLE cv_new RENAME TO cv;
CREATE INDEX byid ON cv (id);
CREATE INDEX byname ON cv (name COLLATE NOCASE);
CREATE INDEX bycity ON cv (city, ref);
COMMIT;
SQL

counts=("$N")
[ "${RESTRUCTURE_BENCH_10M:-1}" = 1 ] && counts+=($((N * 10)))
for n in "${counts[@]}"; do
  runs=${RESTRUCTURE_BENCH_RUNS:-5}
  [ "$n" != "$N" ] && runs=${RESTRUCTURE_BENCH_10M_RUNS:-3}
  rm -f CV.* ROWS.DB
  write_convert_sources
  "$GEN" OLD.TAL CVFILE INPUT.DAT --synthetic "$n"
  make_database "$n"
  for mode in "${CPU_MODES[@]}"; do
    label=${mode%%:*}
    pin=${mode#*:}
    load=$(load_now)
    ours=() peaks=() floor=() anchor=()
    for ((r = 0; r < runs; r++)); do
      rm -f CV.K0? CV.BLD && fresh_copy INPUT.DAT CV.DAT
      read -r seconds kib < <(wall_peak $pin "$TVOR" CV CVFILE /V)
      ours+=("$seconds") peaks+=("$kib")
      bytes=$(family_bytes CV)
      floor+=("$(dd_floor "$bytes" "$pin")")
      fresh_copy ROWS.DB CV.DB
      anchor+=("$(wall $pin sh -c 'sqlite3 CV.DB < RESTRUCTURE.SQL')")
    done
    o=$(median "${ours[@]}") d=$(median "${floor[@]}") a=$(median "${anchor[@]}")
    peak=$(median "${peaks[@]}")
    printf 'restructure_convert: %s records, 12 fields, type changes, 3 key files, %s: %.3f s (median of %d; peak %d KiB, target < 65536); anchor dd conv=fsync of its %d bytes: %.3f s, ratio %s (target <= 3); anchor sqlite3 restructure: %.2f s, ratio %s (target <= 0.15; load %s)\n' \
      "$(count_name "$n")" "$label" "$o" "$runs" "$peak" "$bytes" "$d" "$(ratio "$o" "$d")" "$a" \
      "$(ratio "$o" "$a")" "$load"
  done
done
