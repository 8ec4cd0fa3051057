#!/usr/bin/env bash
# Silent batch restructures on real files written by the project's own writer
# (bench_restructure_data), checked with an independent decoder
# (decode_datafile.py) and with `tvdump --verify`.
set -u
here=$(cd "$(dirname "$0")" && pwd)
GEN=$(dirname "$TVOR_BIN")/bench/bench_restructure_data
DECODE="python3 $here/decode_datafile.py"
source "$(dirname "$0")/e2e_lib.bash"

# expect NAME WANTED_RC -- command...   (runs in the current folder, stdin closed)
expect_rc() {
  local name=$1 want=$2; shift 3
  "$@" </dev/null >"$work/out.txt" 2>"$work/err.txt"; local rc=$?
  if [ "$rc" != "$want" ]; then fail "$name: exit $rc, wanted $want"; cat "$work/err.txt"; return 1; fi
  return 0
}
# same NAME EXPECTED ACTUAL
same() {
  if [ "$2" == "$3" ]; then ok "$1"; else fail "$1"; diff <(echo "$2") <(echo "$3") | head -20; fi
}
verify() {  # verify NAME FILE [OWNER]
  if TVOR_OWNER_ID="${3:-}" "$TVDUMP_BIN" --verify "$2" >"$work/verify.txt" 2>&1; then ok "$1: tvdump --verify"
  else fail "$1: tvdump --verify"; cat "$work/verify.txt"; fi
}
fresh() { rm -rf "$work/d"; mkdir -p "$work/d"; cd "$work/d" || exit 1; }

# ---- conversion table, added/removed/reordered fields, prefix change,
# ---- arrays 3 to 5, deleted records 3 and 7 of 10, memo size change
fresh
cat > OLD.TAL <<'TAL'
CONVFILE FILE,PRE(OLD),NAME('CONV')
NOTES    MEMO(40)
BYNUM    KEY(OLD:NUM)
         RECORD
NUM        LONG
A          STRING(5)
A2         STRING(5)
B          STRING(3)
C          LONG
D          LONG
E          REAL
F          REAL
G          REAL
H          DECIMAL(5,2)
I          BYTE
GONE       LONG
S          LONG,DIM(3)
         . .
TAL
cat > CONV.TAL <<'TAL'
CONVFILE FILE,PRE(NEW),NAME('CONV')
NOTES    MEMO(60)
BYNUM    KEY(NEW:NUM)
         RECORD
I          STRING(@N3)
H          DECIMAL(3,1)
G          STRING(8)
F          STRING(4)
E          LONG
D          BYTE
C          SHORT
B          LONG
A2         DECIMAL(5,2)
A          LONG
ADDED      STRING(4)
NUM        LONG
S          LONG,DIM(5)
         . .
TAL
{
  for n in 1 2 3 4 5 6 7 8 9 10; do
    if [ $n = 3 ] || [ $n = 7 ]; then echo "@DELETED"; continue; fi
    echo "NUM=$n|A=12.50|A2=12.50|B=ABC|C=70000|D=300|E=2.7|F=1234.5|G=1234.5|H=123.45|I=7|GONE=9|S[1]=$n|S[2]=2|S[3]=3|MEMO=memo of $n"
  done
} | "$GEN" OLD.TAL CONVFILE CONV.DAT || fail "generator"
verify "old file" CONV.DAT
if expect_rc "conversion" 0 -- "$TVOR_BIN" CONV CONVFILE /V; then
  ok "conversion exit 0"
  row="I='  7' H=23.5 G='1234.5  ' F='1234' E=2 D=44 C=4464 B=0 A2=12.50 A=12 ADDED='    '"
  expected="records=10 deleted=2 head=7 first=1 last=10"
  for n in 1 2 3 4 5 6 7 8 9 10; do
    case $n in
      3) expected+=$'\n'"3 deleted link=0" ;;
      7) expected+=$'\n'"7 deleted link=3" ;;
      *) expected+=$'\n'"$n live $row NUM=$n S=$n,2,3,0,0" ;;
    esac
  done
  same "conversion table, reorder, prefix, arrays, deleted chain" "$expected" "$($DECODE CONV.DAT)"
  verify "converted file" CONV.DAT
  memo=$("$TVDUMP_BIN" CONV.DAT | grep -c "(memo) *memo of ")
  same "memos converted into the larger memo size" 8 "$memo"
  [ ! -e CONV.T00 ] && [ ! -e CONV.M00 ] && ok "no work files left" || fail "work files left"
  [ -s CONV.K01 ] && ok "key file rebuilt" || fail "key file missing"
fi

# ---- unchanged layout: record bytes identical; a file converted onto itself
fresh
cat > SAME.TAL <<'TAL'
SAMEFILE FILE,PRE(SAM),NAME('SAME')
NOTES    MEMO(30)
BYNAME   KEY(SAM:NAME),NOCASE,DUP
         RECORD
NAME       STRING(12)
N          SHORT
R          REAL
         . .
TAL
printf 'NAME=Alpha|N=1|R=1.5|MEMO=kept by link\nNAME=beta|N=2|R=-3\n@DELETED\nNAME=ALPHA|N=4|R=0\n' |
  "$GEN" SAME.TAL SAMEFILE SAME.DAT || fail "generator"
before=$($DECODE SAME.DAT)
tail_before=$(tail -c 120 SAME.DAT | od -An -tx1)
if expect_rc "unchanged layout onto itself" 0 -- "$TVOR_BIN" SAME SAMEFILE /V; then
  same "unchanged layout keeps every record" "$before" "$($DECODE SAME.DAT)"
  same "record bytes identical" "$tail_before" "$(tail -c 120 SAME.DAT | od -An -tx1)"
  verify "unchanged file" SAME.DAT
  grep -q "kept by link" <("$TVDUMP_BIN" SAME.DAT) && ok "memo kept" || fail "memo lost"
fi
# to another name: the memos are copied into NEW.MEM
if expect_rc "unchanged layout to another file" 0 -- "$TVOR_BIN" SAME SAMEFILE SAME.DAT NEWSAME.DAT /V; then
  same "copy keeps every record" "$before" "$($DECODE NEWSAME.DAT)"
  [ -s NEWSAME.MEM ] && grep -q "kept by link" <("$TVDUMP_BIN" NEWSAME.DAT) && ok "memos copied" || fail "memos not copied"
  verify "copied file" NEWSAME.DAT
fi

# ---- no key files: the records written behind on the second core (its
# ---- header the last thing written), converted and rescrambled, large
# ---- enough for several blocks
fresh
cat > PLAIN.TAL <<'TAL'
PLAINFILE FILE,PRE(PLN),NAME('PLAIN')
          OWNER('alpha'),ENCRYPT
          RECORD
ID          LONG
NAME        STRING(30)
          . .
TAL
sed -e "s/OWNER('alpha')/OWNER('beta')/" -e 's/STRING(30)/STRING(33)/' PLAIN.TAL > NEWPLAIN.TAL
for n in $(seq 1 40000); do echo "ID=$n|NAME=name $n"; done | "$GEN" PLAIN.TAL PLAINFILE PLAIN.DAT || fail "generator"
before=$($DECODE PLAIN.DAT alpha | sed "s/ *'$/'/" | md5sum)
if expect_rc "no key files: converted and rescrambled" 0 -- "$TVOR_BIN" NEWPLAIN PLAINFILE PLAIN.DAT PLAIN.DAT alpha /V; then
  verify "no key files" PLAIN.DAT beta
  same "no key files: every record" "$before" "$($DECODE PLAIN.DAT beta | sed "s/ *'$/'/" | md5sum)"
fi

# ---- create mode: no data file yet
fresh
cat > NEWF.TAL <<'TAL'
NEWFILE  FILE,PRE(NEW)
NOTES    MEMO(100)
K1       KEY(NEW:ID)
I1       INDEX(NEW:NAME)
K3       KEY(NEW:NAME,NEW:ID),NOCASE
         RECORD
ID         LONG
NAME       STRING(20)
         . .
TAL
if expect_rc "create mode" 0 -- "$TVOR_BIN" NEWF NEWFILE /V; then
  same "create mode: empty file" "records=0 deleted=0 head=0 first=0 last=0" "$($DECODE NEWFILE.DAT)"
  [ -e NEWFILE.MEM ] && [ -e NEWFILE.K01 ] && [ ! -e NEWFILE.K02 ] && [ -e NEWFILE.K03 ] &&
    ok "create mode: memo file, K01 and K03 (the INDEX counts)" || { fail "create mode files"; ls; }
  verify "created file" NEWFILE.DAT
fi

# ---- owner ID with ENCRYPT, owner key changed
fresh
sed "s/OWNER('beta')/OWNER('alpha')/" > OLDO.TAL <<'TAL'
SECFILE  FILE,PRE(SEC),NAME('SEC')
         OWNER('beta'),ENCRYPT
NOTES    MEMO(20)
BYID     KEY(SEC:ID)
         RECORD
ID         LONG
NAME       STRING(10)
         . .
TAL
sed "s/OWNER('alpha')/OWNER('beta')/" OLDO.TAL > SEC.TAL
printf 'ID=1|NAME=one|MEMO=secret one\nID=2|NAME=two\n' | "$GEN" OLDO.TAL SECFILE SEC.DAT || fail "generator"
before=$($DECODE SEC.DAT alpha)
if expect_rc "owner key changed" 0 -- "$TVOR_BIN" SEC SECFILE SEC.DAT SEC.DAT alpha /V; then
  same "records read back with the new owner key" "$before" "$($DECODE SEC.DAT beta)"
  verify "rescrambled file" SEC.DAT beta
  grep -q "secret one" <(TVOR_OWNER_ID=beta "$TVDUMP_BIN" SEC.DAT) && ok "memo rescrambled" || fail "memo rescrambled"
fi
expect_rc "wrong owner ID fails the step" 4 -- "$TVOR_BIN" SEC SECFILE SEC.DAT SEC.DAT alpha /V &&
  grep -q "tvor: Invalid owner ID" "$work/err.txt" && ok "wrong owner ID: exit 4 and message" || fail "wrong owner ID message"
# OWNER(variable) in silent batch: the owner ID comes from the P slot, else exit 4
sed "s/OWNER('beta')/OWNER(PASSWORD)/" SEC.TAL > VAR.TAL
expect_rc "OWNER(variable) without an owner ID" 4 -- "$TVOR_BIN" VAR SECFILE /V &&
  grep -q "tvor: Owner ID required for SEC.DAT" "$work/err.txt" && ok "OWNER(variable) without ID: exit 4" || fail "OWNER(variable) message"
expect_rc "OWNER(variable) with the P slot" 0 -- "$TVOR_BIN" VAR SECFILE SEC.DAT SEC.DAT beta /V &&
  same "OWNER(variable) takes the P slot" "$before" "$($DECODE SEC.DAT beta)"

# ---- duplicate report: records 4, 9, 15 and 6, 7 share keys
fresh
cat > DUP.TAL <<'TAL'
DUPFILE  FILE,PRE(DUP)
BYCODE   KEY(DUP:CODE)
         RECORD
CODE       STRING(4)
         . .
TAL
for n in $(seq 1 16); do
  case $n in 4|9|15) echo "CODE=MMMM" ;; 6|7) echo "CODE=BBBB" ;; *) echo "CODE=Z$n" ;; esac
done | "$GEN" DUP.TAL DUPFILE DUPFILE.DAT 2>/dev/null || fail "generator"
rm -f DUPFILE.BLD
if expect_rc "duplicates" 0 -- "$TVOR_BIN" DUP DUPFILE /V; then
  report=$(tr -d '\r' < DUPFILE.BLD | sed '2s/.*K01$/NAME/')
  same "duplicate report" "The Following record numbers are duplicates for:
NAME

RECORD NUMBER: 6
RECORD NUMBER: 7

RECORD NUMBER: 4
RECORD NUMBER: 9
RECORD NUMBER: 15" "$report"
  verify "file with duplicates" DUPFILE.DAT
fi

# ---- keys of every type, K05 after an INDEX, NOCASE and OPT
fresh
cat > KEYS.TAL <<'TAL'
KEYFILE  FILE,PRE(KY)
KL       KEY(KY:L)
KR       KEY(KY:R),DUP
KS       KEY(KY:S),DUP,NOCASE
IX       INDEX(KY:B)
KP       KEY(KY:P),DUP,OPT
KB       KEY(KY:B,KY:W),DUP
KD       KEY(KY:D,KY:S),DUP
         RECORD
L          LONG
R          REAL
S          STRING(10)
P          STRING(@N5)
B          BYTE
W          SHORT
D          DECIMAL(7,2)
         . .
TAL
sed 's/STRING(10)/STRING(12)/' KEYS.TAL > NEWKEYS.TAL
for n in 5 3 -2 9 1 0 7; do
  echo "L=$n|R=$n.5|S=Name$n|P=$((n * 3))|B=$((n + 10))|W=$((-n))|D=$n.25"
done | "$GEN" KEYS.TAL KEYFILE KEYFILE.DAT || fail "generator"
if expect_rc "keys of every type" 0 -- "$TVOR_BIN" NEWKEYS KEYFILE /V; then
  verify "keys of every type" KEYFILE.DAT
  [ -s KEYFILE.K05 ] && [ ! -e KEYFILE.K04 ] && [ -s KEYFILE.K07 ] && ok "K05 follows the INDEX" ||
    { fail "key file names after an INDEX"; ls; }
fi

# ---- failures
fresh
expect_rc "missing source" 4 -- "$TVOR_BIN" NOSUCH NOSUCHFILE /V &&
  grep -qF "tvor: Source file C:\\NOSUCH.TAL not found" "$work/err.txt" && ok "missing source: exit 4" || fail "missing source message"
printf 'BADFILE FILE\n RECORD\nA WIBBLE\n .\n .\n' > BAD.TAL
expect_rc "source with errors" 4 -- timeout 20 "$TVOR_BIN" BAD BADFILE /V &&
  grep -q "tvor: Source errors" "$work/err.txt" && ok "source errors: exit 4" || fail "source errors message"
expect_rc "automatic run with errors, stdin closed" 4 -- timeout 20 env TERM=dumb "$TVOR_BIN" BAD BADFILE &&
  ok "automatic run with errors ends with 4 without waiting"

# a full disk while the records are converted
cat > BIG.TAL <<'TAL'
BIGFILE  FILE,PRE(BIG)
BYID     KEY(BIG:ID)
         RECORD
ID         LONG
TEXT       STRING(60)
         . .
TAL
sed 's/STRING(60)/STRING(80)/' BIG.TAL > BIG2.TAL
"$GEN" BIG.TAL BIGFILE BIGFILE.DAT --synthetic 20000 || fail "generator"
before=$(md5sum BIGFILE.DAT BIGFILE.K01)
if expect_rc "disk full" 5 -- env TVOR_FAULT_SPACE_LEFT=300000 "$TVOR_BIN" BIG2 BIGFILE /V; then
  grep -q "tvor: Cannot write to data file" "$work/err.txt" && ok "disk full: exit 5, Cannot write to data file" || { fail "disk full message"; cat "$work/err.txt"; }
  same "disk full: original files intact" "$before" "$(md5sum BIGFILE.DAT BIGFILE.K01)"
  verify "original after disk full" BIGFILE.DAT
fi

echo "$failures failed"
[ "$failures" = 0 ]
