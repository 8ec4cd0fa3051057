#!/usr/bin/env bash
# (b) Converting 1,000,000 records of 12 fields with type changes and
# rebuilding 3 keys (a LONG, a 20-character NOCASE string, a string and LONG
# composite), against the sqlite3 command-line program doing the same
# restructure of the same rows (new table, INSERT ... SELECT with the casts,
# drop, rename, the three indexes). Target: ratio <= 0.5.
# RESTRUCTURE_BENCH_RECORDS sets the record count.
set -euo pipefail
source "$(dirname "$0")/restructure_common.inc"
command -v sqlite3 >/dev/null || { echo "restructure_convert: sqlite3 missing (scripts/setup)" >&2; exit 1; }
N=${RESTRUCTURE_BENCH_RECORDS:-1000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
write_convert_sources
"$GEN" OLD.TAL CVFILE CV.DAT --synthetic "$N"
cat CV.DAT > /dev/null
ours=$(wall "$TVOR" CV CVFILE /V)

# The same rows, by the generator's rule for field i of record n: texts
# ("Name "/"NAME " and (n*7919+i) mod 1000003), reals (n mod 100000 + 0.25),
# decimals (n mod 1000 + 0.5) and integers ((n*31+i) mod 100000).
sqlite3 CV.DB >/dev/null <<SQL
PRAGMA journal_mode=OFF;
PRAGMA synchronous=OFF;
CREATE TABLE cv (id INTEGER, name TEXT, city TEXT, code TEXT, amount REAL, qty INTEGER,
  price REAL, score INTEGER, flag INTEGER, note TEXT, total REAL, ref INTEGER);
WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < $N)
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
cat CV.DB > /dev/null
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
anchor=$(wall sh -c 'sqlite3 CV.DB < RESTRUCTURE.SQL')
printf 'restructure_convert: %d records of 12 fields, type changes and 3 key files: %.2f s; anchor sqlite3 restructure of the same rows: %.2f s; ratio %s (target <= 0.5)\n' \
  "$N" "$ours" "$anchor" "$(ratio "$ours" "$anchor")"
