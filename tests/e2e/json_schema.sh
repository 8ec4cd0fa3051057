#!/usr/bin/env bash
# The JSON of plans and reports against the key table of the README: every
# key documented, of the documented type, none missing, none unknown; across
# the documents below every documented key is met at least once. And a text
# byte above 0x7F shown as its code page 437 character in the plan (text and
# JSON), the report, and tvdump (table and JSON).
set -u
GEN=$(dirname "$TVOR_BIN")/bench/bench_restructure_data
source "$(dirname "$0")/e2e_lib.bash"
run() {  # run WANTED_RC command... (stdout to out.txt, stderr to err.txt)
  local want=$1; shift
  "$@" </dev/null >"$work/out.txt" 2>"$work/err.txt"; local rc=$?
  [ "$rc" == "$want" ] || { echo "  exit $rc, wanted $want"; cat "$work/err.txt"; return 1; }
}
mkdir "$work/d" && cd "$work/d" || exit 1

# Three keys become two (one of them DUP), so the third key file is left in
# place; a memo is cut, a field dropped, an array shrinks, a field is new;
# NAME and GONE hold code page 437 letters (0x82 e acute, 0xE1 sharp s,
# 0x9C pound sign).
cat > OLD.TAL <<'TAL'
HIFILE   FILE,PRE(OLD),NAME('HI')
NOTES    MEMO(40)
BYCODE   KEY(OLD:CODE),DUP
BYNAME   KEY(OLD:NAME),DUP
BYGONE   KEY(OLD:GONE),DUP
         RECORD
CODE       LONG
NAME       STRING(8)
GONE       STRING(6)
PART       LONG,DIM(3)
PRICE      REAL
         . .
TAL
cat > HI.TAL <<'TAL'
HIFILE   FILE,PRE(NEW),NAME('HI')
NOTES    MEMO(6)
BYCODE   KEY(NEW:CODE)
BYNAME   KEY(NEW:NAME),DUP
         RECORD
CODE       LONG
NAME       STRING(3)
PART       LONG,DIM(2)
PRICE      LONG
ADDED      SHORT
         . .
TAL
printf 'CODE=1|NAME=Caf\x82 au|GONE=x\x9cy|PART[3]=7|PRICE=2.5|MEMO=a memo longer than six\nCODE=1|NAME=Stra\xe1e|PRICE=4\n' |
  "$GEN" OLD.TAL HIFILE HI.DAT || fail "generator"
cp -r . "$work/copy"

docs=()
run 3 "$TVOR_BIN" HI HIFILE --plan --json && ok "plan" || fail "plan"
cp "$work/out.txt" "$work/plan.json"; docs+=("$work/plan.json")
run 3 "$TVOR_BIN" HI HIFILE --plan && ok "plan as text" || fail "plan as text"
cp "$work/out.txt" "$work/plan.txt"
(cd "$work/copy" && run 0 "$TVOR_BIN" HI HIFILE /V "--report=$work/report.json") && ok "run with a report" || fail "run with a report"
docs+=("$work/report.json")
# Create mode over the existing file, and to a new name.
run 3 "$TVOR_BIN" HI HIFILE I= /V --plan --json && ok "create-mode plan over a file" || fail "create-mode plan over a file"
cp "$work/out.txt" "$work/create.json"; docs+=("$work/create.json")
run 0 "$TVOR_BIN" HI HIFILE I= NEW.DAT --plan --json && ok "create-mode plan of a new file" || fail "create-mode plan of a new file"
cp "$work/out.txt" "$work/new.json"; docs+=("$work/new.json")

# A renamed field left to the name alone (a hint), another field taken from a
# mapping file line, a third from --map.
printf "RNFILE FILE,PRE(R),NAME('RN')\n RECORD\nCITY STRING(8)\nCODE LONG\nQTY LONG\n . .\n" > RNOLD.TAL
printf "RNFILE FILE,PRE(R),NAME('RN')\n RECORD\nTOWN STRING(8)\nNUM LONG\nCOUNT LONG\n . .\n" > RN.TAL
printf 'CITY=Oslo|CODE=7|QTY=2\n' | "$GEN" RNOLD.TAL RNFILE RN.DAT >/dev/null || fail "generator (renames)"
printf '[RNFILE]\nNUM = CODE\n' > "$work/rn.map"
run 3 "$TVOR_BIN" RN RNFILE --plan --json "--mapping=$work/rn.map" --map COUNT=QTY && ok "plan with renames" || fail "plan with renames"
cp "$work/out.txt" "$work/renames.json"; docs+=("$work/renames.json")

python3 - "$TVOR_SOURCE_DIR/README.md" "${docs[@]}" <<'PY' && ok "every document keeps to the README's key table" || fail "JSON against the key table"
import json, re, sys

# The table of the README section: | `key` | type | meaning |
text = open(sys.argv[1], encoding="utf-8").read()
section = text.split("### The JSON of a plan and a report", 1)[1].split("\n## ", 1)[0]
schema = {}
for key, kind in re.findall(r"^\| `([^`]+)` \| ([^|]+?) \|", section, re.M):
    schema[key] = kind
assert len(schema) > 40, "the key table was not found"

def accepts(kind, value):
    if kind.startswith("list of "):
        return isinstance(value, list) and all(accepts(kind[8:], v) for v in value)
    for one in re.split(r", | or ", kind):
        if one == "null" and value is None: return True
        if one == "boolean" and isinstance(value, bool): return True
        if one == "number" and isinstance(value, (int, float)) and not isinstance(value, bool): return True
        if one == "text" and isinstance(value, str): return True
        if one == "object" and isinstance(value, dict): return True
    return False

seen, problems = set(), []
def walk(prefix, obj, name):
    documented = {k[len(prefix):] for k in schema if k.startswith(prefix) and "." not in k[len(prefix):]}
    for missing in sorted(documented - set(obj)):
        problems.append(f"{name}: {prefix}{missing} missing")
    for key, value in obj.items():
        path = prefix + key
        if path not in schema:
            problems.append(f"{name}: {path} not documented"); continue
        seen.add(path)
        if not accepts(schema[path], value):
            problems.append(f"{name}: {path} = {value!r} is not {schema[path]}")
        elif isinstance(value, dict):
            walk(path + ".", value, name)
        elif schema[path] == "list of object":
            for item in value: walk(path + "[].", item, name)

for name in sys.argv[2:]:
    walk("", json.load(open(name, encoding="utf-8")), name.rsplit("/", 1)[1])
problems += [f"{k} met in none of the documents" for k in sorted(set(schema) - seen)]
print("\n".join(problems))
sys.exit(1 if problems else 0)
PY

python3 - "$work/plan.json" "$work/report.json" "$work/create.json" "$work/new.json" "$work/renames.json" <<'PY' && ok "the values the documents hold" || fail "the values the documents hold"
import json, sys
p, r, c, n, rn = (json.load(open(f, encoding="utf-8")) for f in sys.argv[1:])
assert rn["hints"] == [{"output": "TOWN", "input": "CITY", "text": "TOWN may be CITY renamed: --map TOWN=CITY"}], rn["hints"]
assert [(f["output"], f["chosen_by"], f["mapping_line"]) for f in rn["fields"]] == [
    ("TOWN", "by name", None), ("NUM", "mapping file line 2", 2), ("COUNT", "--map", None)], rn["fields"]
assert rn["mapping"] == ["[RNFILE]", "TOWN =", "NUM = CODE", "COUNT = QTY"], rn["mapping"]
assert p["mapping_file"] is None and p["label"] == "HIFILE" and c["mapping"] == [] and c["fields"][0]["chosen_by"] is None
assert (p["schema"], p["kind"], r["kind"]) == (1, "plan", "report")
fields = {f["output"]: f for f in p["fields"]}
assert fields["NAME"]["examples"] == [
    {"record": 1, "old": "Caf\u00e9 au", "new": "Caf", "element_dropped": False},
    {"record": 2, "old": "Stra\u00dfe", "new": "Str", "element_dropped": False}], fields["NAME"]
assert fields["PART"]["examples"] == [{"record": 1, "old": 7, "new": None, "element_dropped": True}]
assert fields["PRICE"]["examples"] == [{"record": 1, "old": 2.5, "new": 2, "element_dropped": False}]
assert fields["ADDED"]["input"] is None and fields["ADDED"]["changed"] is None
assert p["dropped_fields"][0]["examples"] == [{"record": 1, "value": "x\u00a3y"}]
keys = {k["label"]: k for k in p["keys"]}
assert keys["BYCODE"]["examples"] == [{"records": [1, 2]}] and keys["BYCODE"]["duplicate_values"] == 1
assert keys["BYNAME"]["duplicate_values"] is None and keys["BYNAME"]["duplicate_records"] is None
assert p["left_in_place"] == ["C:\\HI.K03"], p["left_in_place"]
assert p["space"]["free"] > 0 and p["space"]["enough"] is True
assert r["space"]["free"] is None and r["space"]["enough"] is None
for k in ("data_file", "memo_file", "key_files", "sort_file", "total"):
    assert p["space"][k] == r["space"][k], k
assert p["verdict"] == "values would change (3 fields, 1 dropped field, 1 memo); 1 duplicate key value would be reported", p["verdict"]
assert r["verdict"] == "values changed (3 fields, 1 dropped field, 1 memo); 1 duplicate key value reported", r["verdict"]
assert (p["layout"]["verdict"], r["layout"]["verdict"]) == ("Records and memos will be converted", "Records and memos were converted")
for k in ("fields", "dropped_fields", "memos", "keys", "records", "duplicate_values", "values_change"):
    assert p[k] == r[k], k
assert c["create"] and c["replaced_records"] == 2 and c["layout"]["verdict"] is None, c
assert c["verdict"] == "C:\\HI.DAT (2 records) would be replaced by an empty file", c["verdict"]
assert n["create"] and n["input"] is None and n["replaced_records"] == 0 and not n["replaces"]
PY

# The same characters in the plan's text and in tvdump's table and JSON.
check "plan text: e acute" grep -q '^      record 1: "Café au" -> "Caf"$' "$work/plan.txt"
check "plan text: pound sign of a dropped field" grep -q '^      record 1: "x£y"$' "$work/plan.txt"
run 0 "$TVDUMP_BIN" HI.DAT && ok "tvdump" || fail "tvdump"
check "tvdump table: sharp s" grep -Eq '^    OLD:NAME +Straße$' "$work/out.txt"
check "tvdump table: pound sign" grep -Eq '^    OLD:GONE +x£y$' "$work/out.txt"
run 0 "$TVDUMP_BIN" --json HI.DAT && ok "tvdump --json" || fail "tvdump --json"
check "tvdump JSON: the characters" python3 -c '
import json, sys
records = json.load(open(sys.argv[1], encoding="utf-8"))["records"]
assert [r["fields"]["OLD:NAME"] for r in records] == ["Caf\u00e9 au", "Stra\u00dfe"], records
assert records[0]["fields"]["OLD:GONE"] == "x\u00a3y", records' "$work/out.txt"

echo "$failures failure(s)"
[ "$failures" == 0 ]
