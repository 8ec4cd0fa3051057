#!/usr/bin/env bash
# The plan of a restructure (--plan, --json) on real files: every kind of value
# change counted with its examples, nothing written (the folder byte for byte
# as before), exit 3 or 0; the report of the real run (--report) agreeing with
# the plan; progress without a terminal; the long options' errors.
set -u
here=$(cd "$(dirname "$0")" && pwd)
GEN=$(dirname "$TVOR_BIN")/bench/bench_restructure_data
source "$(dirname "$0")/e2e_lib.bash"
# check NAME CONDITION-COMMAND...
fresh() { rm -rf "$work/d"; mkdir -p "$work/d"; cd "$work/d" || exit 1; }
# Every file of the folder with its checksum: a plan must leave this as it was.
snapshot() { find . -type f -printf '%p %s ' -exec sha256sum {} \; | awk '{print $1, $2, $3}' | sort; }
run() {  # run WANTED_RC command... (stdout to out.txt, stderr to err.txt, outside the folder)
  local want=$1; shift
  "$@" </dev/null >"$work/out.txt" 2>"$work/err.txt"; local rc=$?
  [ "$rc" == "$want" ] || { echo "  exit $rc, wanted $want"; cat "$work/err.txt"; return 1; }
}

# ---- every kind of change in one file: text cut, LONG to SHORT overflow,
# ---- REAL to LONG fraction and overflow, text to number, unreadable date,
# ---- a dropped field with values, shortened memos, duplicates under a KEY
fresh
cat > OLD.TAL <<'TAL'
PLANFILE FILE,PRE(OLD),NAME('PLAN')
NOTES    MEMO(40)
         RECORD
CODE       LONG
NAME       STRING(10)
BIG        LONG
AMOUNT     REAL
QTY        STRING(6)
BORN       STRING(@D1)
GONE       LONG
SAME       LONG
WIDE       LONG
         . .
TAL
cat > PLAN.TAL <<'TAL'
PLANFILE FILE,PRE(NEW),NAME('PLAN')
NOTES    MEMO(10)
BYCODE   KEY(NEW:CODE)
BYSAME   KEY(NEW:SAME)
         RECORD
CODE       LONG
NAME       STRING(4)
BIG        SHORT
AMOUNT     LONG
QTY        LONG
BORN       LONG
SAME       LONG
WIDE       STRING(12)
ADDED      STRING(5)
         . .
TAL
"$GEN" OLD.TAL PLANFILE PLAN.DAT <<'REC' || fail "generator"
CODE=1|NAME=Abe|BIG=5|AMOUNT=2.0|QTY=12|BORN=12/25/89|GONE=0|SAME=1|WIDE=123|MEMO=short
CODE=2|NAME=Johnson|BIG=70000|AMOUNT=2.5|QTY=ABC|BORN=XX/YY/ZZ|GONE=9|SAME=2|WIDE=-5|MEMO=this memo is longer than ten
@DELETED
CODE=2|NAME=Lee|BIG=-40000|AMOUNT=3.0|QTY=7.5|BORN=01/02/90|GONE=0|SAME=3|WIDE=0
CODE=5|NAME=Brownstone|BIG=100|AMOUNT=-1.25|QTY=40|GONE=4|SAME=4|WIDE=99999|MEMO=0123456789ABC
CODE=6|NAME=Ng|BIG=32767|AMOUNT=0|SAME=5|WIDE=1
CODE=2|NAME=Ray|BIG=0|AMOUNT=10000000000|QTY=0|SAME=6|WIDE=2
REC
cp -r . "$work/copy"
before=$(snapshot)
run 3 "$TVOR_BIN" PLAN PLANFILE --plan && ok "plan with changes exits 3" || fail "plan with changes exits 3"
check "plan writes no file" [ "$before" == "$(snapshot)" ]
check "plan prints nothing on standard error" [ ! -s "$work/err.txt" ]
plan=$(cat "$work/out.txt")
expect_line() {  # expect_line NAME EXTENDED-REGEX
  if grep -Eq -- "$2" <<<"$plan"; then ok "$1"; else fail "$1: no line matching $2"; echo "$plan"; fi
}
expect_line "record count" '^Records    : 6 \(1 deleted record apart\)$'
expect_line "text cut: count" '^  NAME +from NAME +STRING\(10\) to STRING\(4\) +2 records change$'
expect_line "text cut: example" '^      record 2: "Johnson" -> "John"$'
expect_line "text cut: second example" '^      record 5: "Brownstone" -> "Brow"$'
expect_line "LONG to SHORT overflow" '^  BIG +from BIG +LONG to SHORT +2 records change$'
expect_line "LONG to SHORT example" '^      record 2: 70000 -> 4464$'
expect_line "REAL to LONG" '^  AMOUNT +from AMOUNT +REAL to LONG +3 records change$'
expect_line "REAL to LONG fraction" '^      record 5: -1.25 -> -1$'
expect_line "text to number" '^  QTY +from QTY +STRING\(6\) to LONG +2 records change$'
expect_line "text to number: unreadable" '^      record 2: "ABC" -> 0$'
expect_line "text to number: fraction" '^      record 4: "7.5" -> 7$'
expect_line "unreadable date" '^  BORN +from BORN +PICTURE\(@D1\) to LONG +1 record changes$'
expect_line "unreadable date: example" '^      record 2: "XX/YY/ZZ" -> 0$'
expect_line "unchanged field" '^  SAME +from SAME +LONG to LONG +no change$'
expect_line "LONG to a wide STRING is no change" '^  WIDE +from WIDE +LONG to STRING\(12\) +no change$'
expect_line "new field" '^  ADDED +\(New Field\) +STRING\(5\) +new$'
expect_line "dropped field" '^  GONE +LONG +2 records hold a value that would be dropped$'
expect_line "dropped field example" '^      record 5: 4$'
expect_line "memos cut" '^Memos      : 3 read, 2 cut, 0 dropped, 0 unreadable$'
expect_line "memos cut: records" '^      cut in records 2, 5$'
expect_line "duplicates of a KEY without DUP" '^  BYCODE .*PLAN\.K01 +6 entries, 1 duplicate value in 3 records$'
expect_line "duplicate records" '^      records 2, 4, 7$'
expect_line "KEY without duplicates" '^  BYSAME .*PLAN\.K02 +6 entries, no duplicates$'
expect_line "space against free space" '^Space      : [0-9]+ bytes needed .*, [0-9]+ bytes free$'
check "verdict is the last line" grep -Eq '^Verdict: values would change \(5 fields, 1 dropped field, 2 memos\); 1 duplicate key value would be reported$' <(tail -1 <<<"$plan")
check "the lines of unchanged fields have no examples" [ "$(grep -c '^      record ' <<<"$plan")" == 12 ]

# The JSON document holds the same numbers.
run 3 "$TVOR_BIN" --plan PLAN PLANFILE --json && ok "JSON plan exits 3" || fail "JSON plan exits 3"
check "JSON plan writes no file" [ "$before" == "$(snapshot)" ]
cp "$work/out.txt" "$work/plan.json"
python3 - "$work/plan.json" <<'PY' && ok "JSON plan parses and holds the counts" || fail "JSON plan counts"
import json, sys
p = json.load(open(sys.argv[1]))
changed = {f["output"]: f["changed"] for f in p["fields"]}
assert changed == {"CODE": 0, "NAME": 2, "BIG": 2, "AMOUNT": 3, "QTY": 2, "BORN": 1, "SAME": 0,
                   "WIDE": 0, "ADDED": None}, changed
name = next(f for f in p["fields"] if f["output"] == "NAME")
assert name["examples"] == [{"record": 2, "old": "Johnson", "new": "John", "element_dropped": False},
                            {"record": 5, "old": "Brownstone", "new": "Brow", "element_dropped": False}], name
# Values are typed: a number is a number, a text a text.
qty = next(f for f in p["fields"] if f["output"] == "QTY")
assert qty["examples"][0] == {"record": 2, "old": "ABC", "new": 0, "element_dropped": False}, qty
big = next(f for f in p["fields"] if f["output"] == "BIG")
assert big["examples"][0] == {"record": 2, "old": 70000, "new": 4464, "element_dropped": False}, big
amount = next(f for f in p["fields"] if f["output"] == "AMOUNT")
assert {"record": 5, "old": -1.25, "new": -1, "element_dropped": False} in amount["examples"], amount
added = next(f for f in p["fields"] if f["output"] == "ADDED")
assert added["input"] is None and not added["counted"] and added["changed"] is None
assert p["dropped_fields"] == [{"input": "GONE", "type": "LONG", "with_value": 2,
                                "examples": [{"record": 2, "value": 9}, {"record": 5, "value": 4}]}]
assert (p["memos"]["cut"], p["memos"]["read"], p["memos"]["cut_examples"]) == (2, 3, [2, 5])
keys = {k["label"]: (k["unique"], k["entries"], k["duplicate_values"], k["duplicate_records"], k["examples"])
        for k in p["keys"]}
assert keys == {"BYCODE": (True, 6, 1, 3, [{"records": [2, 4, 7]}]), "BYSAME": (True, 6, 0, 0, [])}, keys
assert p["records"] == {"read": 7, "live": 6, "deleted": 1}
assert p["values_change"] is True and p["replaces"] is True
assert p["space"]["total"] == sum(p["space"][k] for k in ("data_file", "memo_file", "key_files", "sort_file"))
PY

# The report of the real run agrees with the plan made before it.
cd "$work/copy" || exit 1
run 0 "$TVOR_BIN" PLAN PLANFILE /V "--report=$work/report.json" && ok "run with --report" || fail "run with --report"
python3 - "$work/plan.json" "$work/report.json" <<'PY' && ok "report agrees with the plan" || fail "report agrees with the plan"
import json, sys
p, r = json.load(open(sys.argv[1])), json.load(open(sys.argv[2]))
assert r["kind"] == "report" and r["schema"] == p["schema"] == 1
assert r["verdict"] == "values changed (5 fields, 1 dropped field, 2 memos); 1 duplicate key value reported", r["verdict"]
assert r["layout"]["verdict"] == "Records and memos were converted", r["layout"]
assert r["space"]["free"] is None and r["space"]["enough"] is None
for k in ("fields", "dropped_fields", "memos", "keys", "records", "values_change", "input", "output"):
    assert p[k] == r[k], (k, p[k], r[k])
PY
check "the run wrote its duplicate report" grep -q "RECORD NUMBER: 7" PLAN.BLD
check "the run converted the text" grep -q "John" PLAN.DAT
# A report that cannot be written is refused before anything is put in place.
before=$(snapshot)
run 4 "$TVOR_BIN" PLAN PLANFILE /V "--report=$work/no/such/folder/r.txt" && ok "unwritable report refused" || fail "unwritable report refused"
check "unwritable report: message names it" grep -q "report cannot be written to $work/no/such/folder/r.txt" "$work/err.txt"
check "unwritable report: folder as it was" [ "$before" == "$(snapshot)" ]
# A text report of a run without changes.
run 0 "$TVOR_BIN" PLAN PLANFILE /V "--report=$work/report.txt" && ok "text report" || fail "text report"
check "text report of an unchanged layout" grep -q '^Verdict: no value changed; 1 duplicate key value reported$' "$work/report.txt"

# ---- a lossless change exits 0; a missing input file plans a new empty file
fresh
cat > OLD.TAL <<'TAL'
SAFEFILE FILE,PRE(S),NAME('SAFE')
         RECORD
NUM        LONG
TEXT       STRING(8)
SMALL      SHORT
         . .
TAL
sed -e 's/STRING(8)/STRING(20)/' -e 's/SMALL      SHORT/SMALL      LONG/' -e 's/^NUM        LONG/NUM        STRING(11)/' OLD.TAL > SAFE.TAL
printf 'NUM=-2147483648|TEXT=ABCDEFGH|SMALL=-32768\nNUM=7|TEXT=x|SMALL=32767\nNUM=0\n' | "$GEN" OLD.TAL SAFEFILE SAFE.DAT || fail "generator"
before=$(snapshot)
run 0 "$TVOR_BIN" SAFE SAFEFILE --plan && ok "lossless plan exits 0" || fail "lossless plan exits 0"
check "lossless plan: verdict" grep -q '^Verdict: no value would change$' "$work/out.txt"
check "lossless plan writes no file" [ "$before" == "$(snapshot)" ]
run 0 "$TVOR_BIN" SAFE SAFEFILE I= NEW.DAT --plan --json && ok "plan of a new file" || fail "plan of a new file"
check "plan of a new file writes nothing" [ "$before" == "$(snapshot)" ]
check "plan of a new file: JSON" python3 -c 'import json,sys; p=json.load(open(sys.argv[1])); assert p["create"] and p["input"] is None and not p["values_change"]' "$work/out.txt"

# ---- a smaller array drops the values of the elements it has no room for
printf "ARRFILE FILE,PRE(A),NAME('ARR')\n         RECORD\nNUM        LONG\nS          LONG,DIM(5)\nT          STRING(3),DIM(2,3)\n         . .\n" > ARROLD.TAL
sed -e 's/DIM(5)/DIM(3)/' -e 's/DIM(2,3)/DIM(2,2)/' ARROLD.TAL > ARR.TAL
printf 'NUM=1|S[1]=1|S[2]=2|S[3]=3|T[1]=a|T[5]=e\nNUM=2|S[4]=4\nNUM=3|S[5]=5|T[3]=abc\nNUM=4|T[6]=y\n' |
  "$GEN" ARROLD.TAL ARRFILE ARR.DAT || fail "generator (arrays)"
before=$(snapshot)
run 3 "$TVOR_BIN" ARR ARRFILE --plan && ok "plan of smaller arrays exits 3" || fail "smaller arrays exit"
check "smaller LONG array: records 2 and 3" grep -Eq '^  S +from S +LONG,DIM\(5\) to LONG,DIM\(3\) +2 records change$' "$work/out.txt"
check "smaller LONG array: example" grep -q '^      record 2: 4 -> (element dropped)$' "$work/out.txt"
check "smaller text array: records 3 and 4" grep -Eq '^  T +from T +STRING\(3\),DIM\(2,3\) to STRING\(3\),DIM\(2,2\) +2 records change$' "$work/out.txt"
check "smaller text array: example" grep -q '^      record 3: "abc" -> (element dropped)$' "$work/out.txt"
check "plan of arrays writes no file" [ "$before" == "$(snapshot)" ]

# ---- failures before the conversion keep the batch codes and write nothing
# A compile error: messages on standard error, no .ERR file, exit 4.
printf 'BADFILE FILE,PRE(B)\n         RECORD\nX          NOSUCHTYPE\n         . .\n' > BAD.TAL
before=$(snapshot)
run 4 "$TVOR_BIN" BAD BADFILE --plan && ok "plan of a source with errors exits 4" || fail "compile error exit"
check "compile error: messages on standard error" [ -s "$work/err.txt" ]
check "compile error: no .ERR written" [ "$before" == "$(snapshot)" ]
run 4 "$TVOR_BIN" SAFE NOLABEL --plan && ok "unknown label exits 4" || fail "unknown label exit"
run 4 "$TVOR_BIN" --plan && ok "--plan without source and label exits 4" || fail "--plan alone"

# An owner-protected file needs its owner ID; the plan never shows it.
cat > SECOLD.TAL <<'TAL'
SECFILE  FILE,PRE(S),NAME('SEC')
         OWNER('Zq7secret'),ENCRYPT
         RECORD
NUM        LONG
TEXT       STRING(8)
         . .
TAL
sed 's/STRING(8)/STRING(3)/' SECOLD.TAL > SEC.TAL
printf 'NUM=1|TEXT=ABCDEFGH\n' | "$GEN" SECOLD.TAL SECFILE SEC.DAT || fail "generator (owner)"
before=$(snapshot)
run 4 "$TVOR_BIN" SEC SECFILE --plan && ok "owner-protected input without owner ID exits 4" || fail "owner ID required"
run 3 "$TVOR_BIN" SEC SECFILE SEC.DAT SEC.DAT Zq7secret --plan && ok "owner-protected plan" || fail "owner-protected plan"
check "owner-protected plan counts the cut text" grep -q 'record 1: "ABCDEFGH" -> "ABC"' "$work/out.txt"
check "the owner ID is never printed" bash -c '! grep -q Zq7secret "$0" "$1"' "$work/out.txt" "$work/err.txt"
check "owner-protected plan writes no file" [ "$before" == "$(snapshot)" ]

# ---- the long options: anywhere on the line, errors with exit 255
run 255 "$TVOR_BIN" SAFE SAFEFILE --plna && ok "unknown option exits 255" || fail "unknown option"
# An unknown option may be an owner ID: the message does not repeat it.
check "unknown option: message" grep -qx "tvor: unknown option (see tvor --help)" "$work/err.txt"
run 255 "$TVOR_BIN" SAFE SAFEFILE /V --json && ok "--json without --plan" || fail "--json without --plan"
run 255 "$TVOR_BIN" SAFE SAFEFILE --plan --report=x.txt && ok "--report with --plan" || fail "--report with --plan"
run 255 "$TVOR_BIN" SAFE SAFEFILE /V --report= && ok "--report= without a name" || fail "--report="
run 255 "$TVOR_BIN" SAFE SAFEFILE --progress && ok "--progress without a batch" || fail "--progress without /V"
check "option errors write nothing" [ "$before" == "$(snapshot)" ]
run 0 "$TVOR_BIN" SAFE --help && ok "--help among other arguments" || fail "--help"
check "--help documents --plan" grep -q -- "--plan" "$work/out.txt"

# ---- progress without a terminal: one line per phase and one at the end,
# ---- nothing on standard output, the same files as without it
run 0 "$TVOR_BIN" --progress SAFE SAFEFILE /V && ok "run with --progress" || fail "run with --progress"
check "progress: nothing on standard output" [ ! -s "$work/out.txt" ]
check "progress: converting line at 100%" grep -Eq '^tvor: Converting records: 3 of 3 \(100%\)' "$work/err.txt"
check "progress: last line" grep -Eq '^tvor: done in [0-9.]+ s$' <(tail -1 "$work/err.txt")
check "progress: one line per phase" [ "$(wc -l < "$work/err.txt")" == 2 ]

echo "$failures failure(s)"
[ "$failures" == 0 ]
