#!/usr/bin/env bash
# Every run that ends with a non-zero exit code says why on standard error in
# exactly one "tvor:" line, with the file and the host's reason where a file
# is to blame: mistakes on the command line, a missing or broken source, a
# wrong label, input that ends while a key is awaited, a read-only folder
# (the fault hook's TVOR_FAULT_READ_ONLY, since root may write anywhere), a
# full disk (TVOR_FAULT_SPACE_LEFT) with the space the plan says is needed.
set -u
source "$(dirname "$0")/e2e_lib.bash"
ex="$TVOR_SOURCE_DIR/examples"
GEN=$(dirname "$TVOR_BIN")/bench/bench_restructure_data

mkdir "$work/d" && cd "$work/d" || exit 1
cp "$ex"/CUST.TAL "$ex"/CUST.DAT "$ex"/CUST.MEM "$ex"/CUST.K0? . && chmod u+w ./*
sed "s/NAME('CUST')/NAME('FRESH')/" CUST.TAL > FRESH.TAL
sed "s/NAME('CUST')/NAME('NOMEMO')/" CUST.TAL > NOMEMO.TAL && cp CUST.DAT NOMEMO.DAT
sed "s/NAME('CUST')/NAME('JUNK')/" CUST.TAL > JUNK.TAL && head -c 2000 /dev/urandom > JUNK.DAT
{ printf '! %0300d\n' 0; cat CUST.TAL; } > LONG.TAL
{ printf '! one\n! th\0ree\n'; cat CUST.TAL; } > NUL.TAL
cat > BIG.TAL <<'TAL'
BIGFILE  FILE,PRE(BIG)
BYID     KEY(BIG:ID)
         RECORD
ID         LONG
TEXT       STRING(60)
         . .
TAL
sed 's/STRING(60)/STRING(80)/' BIG.TAL > BIG2.TAL
"$GEN" BIG.TAL BIGFILE BIGFILE.DAT --synthetic 20000 >/dev/null || fail "generator"

# The space a full disk lacked is what the plan says the new files need.
plan_space() {
  "$TVOR_BIN" "$@" --plan </dev/null 2>/dev/null | sed -n 's/^Space *: \([0-9]*\) bytes needed.*/\1/p'
}
cust_need=$(plan_space CUST CUSTOMERS)
big_need=$(plan_space BIG2 BIGFILE)
[ -n "$cust_need" ] && [ -n "$big_need" ] || fail "the plan gives no space"

# case NAME WANTED_RC WANTED_LINE [VAR=value ...] -- ARGS...
# The one "tvor:" line must be WANTED_LINE (a trailing "*" matches any rest).
case_() {
  local name=$1 want_rc=$2 want_line=$3; shift 3
  local vars=()
  while [ "$1" != "--" ]; do vars+=("$1"); shift; done
  shift
  before=$(ls -l --time-style=+%s.%N | sort)
  env TERM=dumb "${vars[@]}" timeout 60 "$TVOR_BIN" "$@" </dev/null >"$work/out.txt" 2>"$work/err.txt"
  local rc=$?
  local lines
  lines=$(grep -c '^tvor: ' "$work/err.txt")
  local line
  line=$(grep '^tvor: ' "$work/err.txt")
  local matches=false
  if [ "${want_line%\*}" != "$want_line" ]; then
    [ "${line:0:${#want_line}-1}" = "${want_line%\*}" ] && matches=true
  else
    [ "$line" = "$want_line" ] && matches=true
  fi
  if [ "$rc" = "$want_rc" ] && [ "$lines" = 1 ] && $matches; then
    ok "$name"
  else
    fail "$name: exit $rc (wanted $want_rc), standard error:"
    cat "$work/err.txt"
  fi
  # Failing runs leave the folder as it was (an error file of the compiler apart).
  rm -f ./*.ERR
  [ "$before" = "$(ls -l --time-style=+%s.%N | sort)" ] || fail "$name: the folder changed"
}

case_ "/V alone" 4 'tvor: /V needs a source file and a label (tvor SOURCE LABEL /V)' -- /V
case_ "/V without a label" 4 'tvor: /V needs a label after the source file CUST (tvor CUST LABEL /V)' -- CUST /V
case_ "--plan without a label" 4 \
  'tvor: --plan needs a label after the source file CUST (tvor CUST LABEL --plan)' -- CUST --plan
case_ "too many arguments" 255 'tvor: too many arguments on the command line: at most 18*' \
  -- A B C D E F G H I J K L M N O P Q R S
case_ "too little memory" 255 \
  'tvor: not enough memory to run: TVOR_POOL_BYTES gives 1000 bytes, the program needs 46080' \
  TVOR_POOL_BYTES=1000 -- CUST CUSTOMERS /V
case_ "an unknown option" 255 'tvor: unknown option (see tvor --help)' -- CUST CUSTOMERS --bogus
case_ "no source file" 4 'tvor: Source file C:\NOSUCH.TAL not found' -- NOSUCH CUSTOMERS /V
case_ "no source file, automatic run without a terminal" 4 \
  'tvor: Source file C:\NOSUCH.TAL not found' -- NOSUCH CUSTOMERS
case_ "a wrong label" 4 'tvor: File label NOSUCH not found in C:\CUST.TAL' -- CUST NOSUCH /V
case_ "a wrong label, automatic run without a terminal" 4 \
  'tvor: File label NOSUCH not found in C:\CUST.TAL' -- CUST NOSUCH
case_ "a first source line over 255 characters" 4 \
  'tvor: Source errors: line 1 of C:\LONG.TAL is longer than 255 characters' -- LONG CUSTOMERS /V
case_ "a zero byte in the source" 4 \
  'tvor: Source errors: line 2 of C:\NUL.TAL holds a zero byte (not a text file)' -- NUL CUSTOMERS /V
case_ "the form, input ended" 255 'tvor: standard input ended while a key was awaited' --
case_ "the form with a source, input ended" 255 'tvor: standard input ended while a key was awaited' -- CUST
case_ "a missing memo file" 4 'tvor: Memo file not found: C:\NOMEMO.MEM' -- NOMEMO CUSTOMERS /V
case_ "an input that is no data file" 4 'tvor: Invalid Talvora File: C:\JUNK.DAT' -- JUNK CUSTOMERS /V
case_ "a read-only folder, the file converted in place" 4 \
  'tvor: cannot write C:\CUST.DAT: read-only file system' TVOR_FAULT_READ_ONLY=1 -- CUST CUSTOMERS /V
case_ "a read-only folder, a new file" 5 \
  'tvor: Cannot create data file: cannot write C:\FRESH.T00: read-only file system' \
  TVOR_FAULT_READ_ONLY=1 -- FRESH CUSTOMERS /V
case_ "a full disk at once" 5 \
  "tvor: Cannot create data file: cannot write C:\\CUST.T00: no space left on device (the new files need about $cust_need bytes)" \
  TVOR_FAULT_SPACE_LEFT=0 -- CUST CUSTOMERS /V
case_ "a full disk while converting" 5 \
  "tvor: Cannot write to data file: cannot write C:\\BIGFILE.T00: no space left on device (the new files need about $big_need bytes)" \
  TVOR_FAULT_SPACE_LEFT=300000 -- BIG2 BIGFILE /V
case_ "a full disk while building keys" 5 \
  'tvor: Cannot create key file: cannot write C:\CUST.W0*' \
  TVOR_FAULT_SPACE_LEFT=2000 -- CUST CUSTOMERS /V
case_ "a full disk, automatic run without a terminal" 4 \
  "tvor: Cannot create data file: cannot write C:\\CUST.T00: no space left on device (the new files need about $cust_need bytes)" \
  TVOR_FAULT_SPACE_LEFT=0 -- CUST CUSTOMERS

echo "$failures failed"
[ "$failures" = 0 ]
