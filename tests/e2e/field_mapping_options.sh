#!/usr/bin/env bash
# Renamed, swapped and dropped fields restructured in silent batch with --map
# and with a mapping file: the new records hold the old values where the
# entries say (read back with the independent decoder), the two ways give the
# same bytes, and so does the mapping the report lists when it is fed back.
# Every refusal exits 4 with its one line and leaves the folder as it was; the
# plan's hint names a same-type rename and no unrelated field.
set -u
here=$(cd "$(dirname "$0")" && pwd)
GEN=$(dirname "$TVOR_BIN")/bench/bench_restructure_data
DECODE="python3 $here/decode_datafile.py"
source "$(dirname "$0")/e2e_lib.bash"
# Every file of the folder with its checksum.
snapshot() { find . -type f -printf '%p %s ' -exec sha256sum {} \; | awk '{print $1, $2, $3}' | sort; }
run() {  # run WANTED_RC command... (stdout to out.txt, stderr to err.txt, outside the folder)
  local want=$1; shift
  "$@" </dev/null >"$work/out.txt" 2>"$work/err.txt"; local rc=$?
  [ "$rc" == "$want" ] || { echo "  exit $rc, wanted $want"; cat "$work/err.txt"; return 1; }
}
# Equal creation stamps, so equal mappings give equal bytes.
export SOURCE_DATE_EPOCH=1700000000

mkdir "$work/orig" && cd "$work/orig" || exit 1
cat > OLD.TAL <<'TAL'
PEOPLE   FILE,PRE(OLD),NAME('PEOPLE')
         RECORD
NAME       STRING(20)
CITY       STRING(20)
ZIP        LONG
PHONE      STRING(12)
A          LONG
B          LONG
NOTE       STRING(10)
         . .
TAL
# CITY became TOWN and ZIP POSTCODE (same types and sizes), A and B swap
# their meaning, NOTE starts again blank, PHONE is dropped, AGE is new.
cat > PEOPLE.TAL <<'TAL'
ORDERS   FILE,PRE(ORD),NAME('ORDERS')
         RECORD
TOTAL      LONG
         . .
PEOPLE   FILE,PRE(NEW),NAME('PEOPLE')
BYTOWN   KEY(NEW:TOWN),DUP
         RECORD
NAME       STRING(20)
A          LONG
B          LONG
TOWN       STRING(20)
POSTCODE   LONG
NOTE       STRING(10)
AGE        SHORT
         . .
TAL
"$GEN" OLD.TAL PEOPLE PEOPLE.DAT <<'REC' >/dev/null || fail "generator"
NAME=Ada|CITY=London|ZIP=12345|PHONE=555-1|A=1|B=2|NOTE=first
NAME=Grace|CITY=Arlington|ZIP=22201|A=3|B=4|NOTE=second
@DELETED
NAME=Linus|CITY=Helsinki|ZIP=100|PHONE=555-3|A=5|B=6
REC
$DECODE PEOPLE.DAT > "$work/old.txt" || fail "decode the old file"
fresh() { rm -rf "$work/$1"; cp -r "$work/orig" "$work/$1"; cd "$work/$1" || exit 1; }

# values NEW-FILE PAIRS...: each NEW=OLD pair holds, record by record, the old
# file's value (text without its trailing blanks); a bare NEW is blank or 0.
values() {
  local file=$1; shift
  $DECODE "$file" > "$work/new.txt" || return 1
  python3 - "$work/old.txt" "$work/new.txt" "$@" <<'PY'
import re, sys
def records(path):
    out = {}
    for line in open(path).read().splitlines()[1:]:
        number, state, rest = (line.split(" ", 2) + [""])[:3]
        out[number] = None if state == "deleted" else {
            k: v.strip("'").rstrip() for k, v in re.findall(r"(\w+)=('[^']*'|\S+)", rest)}
    return out
old, new = records(sys.argv[1]), records(sys.argv[2])
assert old.keys() == new.keys(), (old.keys(), new.keys())
for number, record in new.items():
    if record is None:
        assert old[number] is None, number
        continue
    for pair in sys.argv[3:]:
        target, _, source = pair.partition("=")
        want = old[number][source] if source else ("0" if target in ("AGE", "POSTCODE", "A", "B") else "")
        assert record[target] == want, (number, pair, record[target], want)
PY
}

# ---- by name alone: the renamed fields start empty, the plan hints at them
fresh byname
before=$(snapshot)
run 3 "$TVOR_BIN" PEOPLE PEOPLE --plan && ok "plan by name: values dropped" || fail "plan by name"
check "hint for the renamed text field" grep -qx '  TOWN may be CITY renamed: --map TOWN=CITY' "$work/out.txt"
check "hint for the renamed number" grep -qx '  POSTCODE may be ZIP renamed: --map POSTCODE=ZIP' "$work/out.txt"
check "no hint for a field of another type" bash -c "! grep -q 'PHONE renamed\|AGE may be' '$work/out.txt'"
check "the plan wrote nothing" [ "$before" == "$(snapshot)" ]
run 0 "$TVOR_BIN" PEOPLE PEOPLE /V && ok "batch by name" || fail "batch by name"
check "by name: TOWN starts blank, CITY's values are gone" values PEOPLE.DAT NAME=NAME A=A B=B TOWN POSTCODE NOTE=NOTE AGE
run 0 "$TVOR_BIN" PEOPLE PEOPLE --plan && ok "plan of an unchanged layout" || fail "plan of an unchanged layout"
check "no hint when nothing is dropped" bash -c "! grep -q 'renamed' '$work/out.txt'"

# ---- --map: renamed, swapped, made new; the report lists the mapping
fresh bymap
run 0 "$TVOR_BIN" PEOPLE PEOPLE /V --map TOWN=CITY --map=POSTCODE=ZIP --map A=B --map B=A \
  --map 'NOTE =' "--report=$work/report.txt" && ok "batch with --map" || fail "batch with --map"
check "--map: the records hold the old values where the entries say" \
  values PEOPLE.DAT NAME=NAME A=B B=A TOWN=CITY POSTCODE=ZIP NOTE AGE
"$TVDUMP_BIN" --verify PEOPLE.DAT >/dev/null && ok "--map: the family verifies" || fail "tvdump --verify"
check "report: how each entry was chosen" grep -Eq '^  TOWN = CITY +# --map$' "$work/report.txt"
check "report: an entry by name" grep -Eq '^  NAME = NAME +# by name$' "$work/report.txt"
check "report: a new field by --map" grep -Eq '^  NOTE = +# --map$' "$work/report.txt"
# The report's mapping section, as it stands, is a mapping file.
sed -n '/^Mapping (for --mapping=FILE):$/,/^[^ ]/{/^  /p}' "$work/report.txt" > "$work/from_report.map"
check "report: the mapping section was found" grep -qx '  \[PEOPLE\]' "$work/from_report.map"

# ---- the same mapping from a file: comments, another label's section, a field by number
fresh byfile
cat > "$work/people.map" <<'MAP'
# The address list after the 2024 rename.
[ORDERS]          # another file of the program
TOTAL = TOTAL

[people]
TOWN = CITY
#5 = #3           # POSTCODE from ZIP
A = B
B = A
NOTE =            # starts blank, though the old file has a NOTE
MAP
run 0 "$TVOR_BIN" PEOPLE PEOPLE "--mapping=$work/people.map" /V && ok "batch with a mapping file" ||
  fail "batch with a mapping file"
check "a mapping file gives the bytes --map gives" cmp -s PEOPLE.DAT "$work/bymap/PEOPLE.DAT"
check "... and the same key file" cmp -s PEOPLE.K01 "$work/bymap/PEOPLE.K01"
check "a mapping file: not the bytes by name" bash -c "! cmp -s PEOPLE.DAT '$work/byname/PEOPLE.DAT'"

# ---- the report's mapping fed back reproduces the run byte for byte
fresh fedback
run 0 "$TVOR_BIN" PEOPLE PEOPLE "--mapping=$work/from_report.map" /V && ok "batch with the report's mapping" ||
  fail "batch with the report's mapping"
check "the report's mapping reproduces the run" cmp -s PEOPLE.DAT "$work/bymap/PEOPLE.DAT"

# ---- the command line wins over the file; the JSON says where each entry came from
fresh json
printf '[PEOPLE]\nTOWN = CITY\nPOSTCODE = ZIP\n' > "$work/two.map"
run 3 "$TVOR_BIN" PEOPLE PEOPLE --plan --json "--mapping=$work/two.map" --map POSTCODE= &&
  ok "JSON plan with a file and --map" || fail "JSON plan with a file and --map"
python3 - "$work/out.txt" "$work/two.map" <<'PY' && ok "JSON: chosen_by, mapping_line, mapping" || fail "JSON mapping keys"
import json, sys
p = json.load(open(sys.argv[1]))
f = {x["output"]: x for x in p["fields"]}
assert (f["TOWN"]["input"], f["TOWN"]["chosen_by"], f["TOWN"]["mapping_line"]) == ("CITY", "mapping file line 2", 2), f["TOWN"]
assert (f["POSTCODE"]["input"], f["POSTCODE"]["chosen_by"], f["POSTCODE"]["mapping_line"]) == (None, "--map", None)
assert (f["NAME"]["chosen_by"], f["NAME"]["mapping_line"]) == ("by name", None)
assert p["mapping_file"] == sys.argv[2] and p["label"] == "PEOPLE"
assert p["mapping"] == ["[PEOPLE]", "NAME = NAME", "A = A", "B = B", "TOWN = CITY", "POSTCODE =",
                        "NOTE = NOTE", "AGE ="], p["mapping"]
assert p["hints"] == [], "an output field made new on purpose is no candidate"
PY
# A type pair that loses values is counted, not refused.
run 3 "$TVOR_BIN" PEOPLE PEOPLE --plan --map AGE=CITY && ok "a lossy pair is planned" || fail "a lossy pair"
check "a lossy pair: its changes counted" grep -Eq '^  AGE +from CITY +STRING\(20\) to SHORT +3 records change$' "$work/out.txt"

# ---- a GROUP maps as one field: a field renamed inside a GROUP of the same
# ---- name is dropped (the plan says so and hints), and --map carries it
mkdir "$work/group" && cd "$work/group" || exit 1
printf "ADDRS FILE,PRE(OLD),NAME('ADDRS')\n RECORD\nNAME STRING(10)\nADDR GROUP\nSTREET STRING(10)\nCITY STRING(10)\n .\n . .\n" > OLDADDR.TAL
sed -e 's/CITY/TOWN/' -e 's/PRE(OLD)/PRE(NEW)/' OLDADDR.TAL > ADDRS.TAL
printf 'NAME=Ada|STREET=Main|CITY=London\nNAME=Bo|STREET=Side\n' | "$GEN" OLDADDR.TAL ADDRS ADDRS.DAT >/dev/null ||
  fail "generator (group)"
$DECODE ADDRS.DAT > "$work/old.txt"
run 3 "$TVOR_BIN" ADDRS ADDRS --plan && ok "group: the renamed member's value is dropped" || fail "group plan"
check "group: the plan hints at the rename" grep -qx '  TOWN may be CITY renamed: --map TOWN=CITY' "$work/out.txt"
run 0 "$TVOR_BIN" ADDRS ADDRS /V --map TOWN=CITY && ok "group: batch with --map" || fail "group batch"
check "group: the member takes the old values" values ADDRS.DAT NAME=NAME STREET=STREET TOWN=CITY

# ---- refusals: before anything is read or written, exit 4 and one line,
# ---- in a batch and in a plan
fresh refusals
printf '[PEOPLE]\nTOWN = CITY\n[ORDRES]\nTOTAL = TOTAL\n' > "$work/label.map"
printf '# fine so far\nTOWN = CITY\nPOSTCODE ZIP\n' > "$work/malformed.map"
printf '[PEOPLE]\nTOWN = CITY\n\nNAME = NAME\nNEW:TOWN = #2\n' > "$work/twice.map"
printf 'TOWN = CITY\n' > "$work/loose.map"
refusal() {  # refusal NAME LINE-REGEX ARGUMENTS...
  local name=$1 line=$2; shift 2
  local mode before
  for mode in /V --plan; do
    before=$(snapshot)
    if run 4 "$TVOR_BIN" PEOPLE PEOPLE "$mode" "$@"; then ok "$name ($mode): exit 4"; else fail "$name ($mode): exit"; fi
    [ "$(wc -l < "$work/err.txt")" == 1 ] && grep -Eqx -- "$line" "$work/err.txt" &&
      ok "$name ($mode): its line" || { fail "$name ($mode): line"; cat "$work/err.txt"; }
    check "$name ($mode): folder as it was" [ "$before" == "$(snapshot)" ]
  done
}
refusal "no such output field" 'tvor: --map TWON=CITY: the new layout has no field TWON' --map TWON=CITY
refusal "no such input field" 'tvor: --map TOWN=CITI: C:\\PEOPLE\.DAT has no field CITI' --map TOWN=CITI
refusal "no such field number" 'tvor: --map TOWN=#8: C:\\PEOPLE\.DAT has no field #8 \(7 fields\)' --map TOWN=#8
refusal "a field given twice" 'tvor: --map TOWN=ZIP: TOWN is mapped twice \(also --map TOWN=CITY\)' \
  --map TOWN=CITY --map TOWN=ZIP
refusal "a field given twice in a file" \
  "tvor: mapping file .*/twice\.map line 5: NEW:TOWN is mapped twice \(also line 2\)" "--mapping=$work/twice.map"
refusal "a section for a label the source lacks" \
  "tvor: mapping file .*/label\.map line 3: C:\\\\PEOPLE\.TAL declares no FILE labelled ORDRES" "--mapping=$work/label.map"
refusal "a malformed line" "tvor: mapping file .*/malformed\.map line 3: no \"=\" after POSTCODE, but \"ZIP\"" \
  "--mapping=$work/malformed.map"
refusal "a malformed --map" 'tvor: --map TOWN: no "=" after TOWN' --map TOWN
refusal "a missing mapping file" "tvor: mapping file $work/none\.map cannot be read: no such file or directory" \
  "--mapping=$work/none.map"
# Lines before any section serve every label; the section and --map win over them.
run 3 "$TVOR_BIN" PEOPLE PEOPLE --plan "--mapping=$work/loose.map" --map TOWN=NAME && ok "file and --map" || fail "file and --map"
check "--map wins over the file" grep -Eq '^  TOWN = NAME +# --map$' "$work/out.txt"

# ---- --all: each file takes its [LABEL] section, as a single run does
fresh all
run 0 "$TVOR_BIN" PEOPLE --all "--mapping=$work/people.map" && ok "--all with a mapping file" ||
  fail "--all with a mapping file"
check "--all: the bytes of the single run with the same file" cmp -s PEOPLE.DAT "$work/byfile/PEOPLE.DAT"
check "--all: ... and its key file" cmp -s PEOPLE.K01 "$work/byfile/PEOPLE.K01"
fresh allrefused
for args in "--mapping=$work/label.map" "--map TOWN=CITY"; do
  before=$(snapshot)
  # shellcheck disable=SC2086
  run 4 "$TVOR_BIN" PEOPLE --all $args && ok "--all $args: exit 4" || fail "--all $args: exit"
  check "--all $args: folder as it was" [ "$before" == "$(snapshot)" ]
done
check "--all: --map is refused with a pointer to the mapping file" grep -q -- "--mapping=FILE" "$work/err.txt"

echo "$failures failure(s)"
[ "$failures" == 0 ]
