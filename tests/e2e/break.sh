#!/usr/bin/env bash
# A break (SIGINT, SIGTERM, SIGHUP) at any moment of a silent batch run: exit
# 255 and one line that says what became of the file; the family is whole
# (the old one, or the new one once its renames had begun) and no work file
# is left behind.
set -u
GEN=$(dirname "$TVOR_BIN")/bench/bench_restructure_data
source "$(dirname "$0")/e2e_lib.bash"
cd "$work" || exit 1
# Creation stamps from here, so that two runs write the same bytes.
export SOURCE_DATE_EPOCH=1700000000

cat > OLD.TAL <<'TAL'
BRFILE   FILE,PRE(BR),NAME('BR')
NOTES    MEMO(40)
         RECORD
ID         LONG
NAME       STRING(20)
AMOUNT     REAL
         . .
TAL
cat > BR.TAL <<'TAL'
BRFILE   FILE,PRE(BR),NAME('BR')
NOTES    MEMO(30)
BYID     KEY(BR:ID),DUP
BYNAME   KEY(BR:NAME),DUP,NOCASE
         RECORD
ID         LONG
NAME       STRING(24)
AMOUNT     DECIMAL(11,2)
         . .
TAL
"$GEN" OLD.TAL BRFILE BR.DAT --synthetic 150000 || { echo "generator failed"; exit 1; }
mkdir keep && cp BR.* keep/
# The new family, from a run that nothing disturbs.
"$TVOR_BIN" BR BRFILE /V </dev/null || { echo "clean run failed"; exit 1; }
mkdir new && cp BR.DAT BR.MEM BR.K01 BR.K02 new/

fresh() { rm -f BR.*; cp keep/BR.* .; }
same_family() {  # same_family DIR: data, memo and key files as in DIR
  cmp -s BR.DAT "$1/BR.DAT" && cmp -s BR.MEM "$1/BR.MEM" &&
    { [ "$1" = keep ] || { cmp -s BR.K01 "$1/BR.K01" && cmp -s BR.K02 "$1/BR.K02"; }; }
}

# Waits until the program has its break handlers (SIGTERM caught, as the
# kernel shows it), so that a signal sent later meets tvor, not its start-up.
# The shell's own child catches SIGTERM too, before it runs tvor: the
# process must be tvor itself first.
tvor_exe=$(readlink -f "$TVOR_BIN")
wait_for_handlers() {
  local caught i
  for ((i = 0; i < 500; i++)); do
    [ -e "/proc/$1" ] || return
    if [ "$(readlink -f "/proc/$1/exe" 2>/dev/null)" = "$tvor_exe" ]; then
      caught=$(awk '/^SigCgt:/ { print $2 }' "/proc/$1/status" 2>/dev/null)
      [ -n "$caught" ] && (( (16#$caught & 0x4000) != 0 )) && return
    fi
    sleep 0.01
  done
}

signals=(INT TERM HUP)
delays=(0 0.02 0.05 0.1 0.15 0.2 0.3 0.4 0.5 0.6 0.8 1.0 1.3)
i=0
for d in "${delays[@]}"; do
  sig=${signals[$((i % 3))]}; i=$((i + 1))
  fresh
  # A job started in the background ignores SIGINT unless told otherwise.
  env --default-signal=INT "$TVOR_BIN" BR BRFILE /V </dev/null 2>err.txt &
  pid=$!
  wait_for_handlers "$pid"
  sleep "$d"; kill -"$sig" "$pid" 2>/dev/null
  wait "$pid"; rc=$?
  what="SIG$sig after ${d}s"
  left=$(ls | grep -E '^BR\.(T00|M00|W..|V..|KTP)$')
  [ -z "$left" ] || fail "$what: work files left: $left"
  if same_family keep; then state=unchanged; elif same_family new; then state=restructured; else state=mixed; fi
  if [ "$rc" = 0 ]; then
    [ "$state" = restructured ] && [ ! -s err.txt ] && ok "$what: the run had ended" || fail "$what: exit 0, family $state"
  elif [ "$rc" = 255 ]; then
    if [ "$state" = mixed ]; then fail "$what: family mixed"
    elif grep -qx "tvor: interrupted; C:\\\\BR.DAT $state" err.txt; then ok "$what: exit 255, $state, said so"
    elif [ "$state" = unchanged ] && grep -qx "tvor: interrupted" err.txt; then ok "$what: exit 255 before the file was named"
    else fail "$what: exit 255, family $state, stderr: $(cat err.txt)"; fi
  else
    fail "$what: exit $rc"; cat err.txt
  fi
done

# A run under nohup keeps the SIGHUP it was told to ignore.
fresh
nohup "$TVOR_BIN" BR BRFILE /V </dev/null >/dev/null 2>err.txt &
pid=$!
sleep 0.1; kill -HUP "$pid" 2>/dev/null
wait "$pid"; rc=$?
[ "$rc" = 0 ] && same_family new && ok "nohup: SIGHUP ignored, the run ended" || fail "nohup: exit $rc"

echo "$failures failed"
[ "$failures" = 0 ]
