#!/usr/bin/env bash
# Converting 1,000,000 records of 12 fields, most of them changing type
# (text to DECIMAL and LONG, REAL to LONG and DECIMAL, DECIMAL to REAL, LONG
# to text, ...), against the anchor: the sqlite3 command-line program doing
# the same restructure of the same rows (create the new table, INSERT ...
# SELECT with the casts, drop, rename). Key building is not part of this one.
# Best of three runs each.
set -euo pipefail
COUNT=${CONVERT_BENCH_RECORDS:-1000000}
command -v sqlite3 >/dev/null || { echo "sqlite3 missing: run scripts/setup"; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

now() { date +%s.%N; }
best() { awk -v a="$1" -v b="$2" 'BEGIN {print (a == "" || b < a) ? b : a}'; }
best_convert=""
for run in 1 2 3; do
  rm -f "$dir/OUT.DAT"
  t=$("$BUILD/bench/bench_convert_records" "$dir" "$COUNT" fields | awk '/convert_seconds/ {print $2}')
  best_convert=$(best "$best_convert" "$t")
done

sqlite3 "$dir/rows.db" >/dev/null <<SQL
PRAGMA journal_mode = OFF;
CREATE TABLE cust(id INTEGER, amount TEXT, price REAL, qty INTEGER, flag INTEGER, total REAL,
                  name TEXT, code INTEGER, rate REAL, day TEXT, s2 INTEGER, l2 INTEGER);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $COUNT)
INSERT INTO cust SELECT i, printf('%-10.2f', i * 1.25), i * 0.37, i % 30000, i % 256, 1234.56,
  printf('Customer %-11d', i), i * 7, (i % 1000) / 7.0, printf('%08d', 20000000 + i % 1000000),
  i % 65536, i * 3 FROM n;
SQL
best_sql=""
for run in 1 2 3; do
  cp "$dir/rows.db" "$dir/work.db"
  start=$(now)
  sqlite3 "$dir/work.db" <<'SQL'
CREATE TABLE cust2(id INTEGER, amount NUMERIC, price INTEGER, qty INTEGER, flag INTEGER,
                   total REAL, name TEXT, code TEXT, rate NUMERIC, day INTEGER, s2 REAL, l2 INTEGER);
INSERT INTO cust2 SELECT id, CAST(amount AS NUMERIC), CAST(price AS INTEGER), qty, flag, total,
  name, CAST(code AS TEXT), ROUND(rate, 3), CAST(day AS INTEGER), CAST(s2 AS REAL), l2 FROM cust;
DROP TABLE cust;
ALTER TABLE cust2 RENAME TO cust;
SQL
  t=$(awk -v s="$start" -v e="$(now)" 'BEGIN {printf "%.3f", e - s}')
  best_sql=$(best "$best_sql" "$t")
done
echo "records: $COUNT of 12 fields"
echo "convert with type changes: ${best_convert}s"
echo "anchor sqlite3 restructure: ${best_sql}s"
awk -v c="$best_convert" -v a="$best_sql" 'BEGIN {r = c / (a > 0 ? a : 0.001); printf "ratio to sqlite3: %.2f (the whole restructure with keys must stay <= 0.50)\n", r}'
