#!/usr/bin/env bash
# An owner ID is never shown: not on standard output or error, not in any file,
# and not in what others see of the running process (/proc/PID/cmdline and
# environ), whichever way it is given: fifth argument after "--", P=, or
# TVOR_OWNER_ID, and even when it starts with "--" and is taken for an option.
# Also: -h, -? and /? print the usage as --help does.
set -u
source "$(dirname "$0")/e2e_lib.bash"
trap 'exec 3>&- 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
ID=--Zq7Secret
MARK=Zq7Secret   # what must never be seen

# never_shown NAME: the ID in neither out.txt, err.txt nor any file here.
never_shown() {
  if grep -qaF -- "$MARK" out.txt err.txt; then fail "$1: the owner ID was printed"; cat out.txt err.txt
  elif grep -rlaF -- "$MARK" . | grep -q .; then fail "$1: the owner ID is in $(grep -rlaF -- "$MARK" . | tr '\n' ' ')"
  else ok "$1: the owner ID shown nowhere"; fi
}
# run NAME WANTED_RC args...
run() {
  local name=$1 want=$2; shift 2
  timeout 60 "$TVOR_BIN" "$@" </dev/null >out.txt 2>err.txt
  local rc=$?
  [ "$rc" = "$want" ] && ok "$name: exit $rc" || { fail "$name: exit $rc, wanted $want"; cat err.txt; }
  never_shown "$name"
}

"$TVOR_BIN" --help >help.txt; want_rc=$?
for form in -h '-?' '/?'; do
  "$TVOR_BIN" "$form" >out.txt 2>err.txt; rc=$?
  if [ "$rc" = "$want_rc" ] && cmp -s out.txt help.txt && [ ! -s err.txt ]; then ok "tvor $form prints the usage"
  else fail "tvor $form: exit $rc"; cat out.txt err.txt; fi
done
# After "--" they are names, as every argument there is: "-h" is the source.
"$TVOR_BIN" -- -h NOLABEL /V </dev/null >out.txt 2>err.txt; rc=$?
[ "$rc" = 4 ] && ! grep -q usage out.txt && ok "-h after -- is no help" || fail "-h after --: exit $rc"
rm -f help.txt

# Taken for an unknown option: refused without repeating it.
printf "SECFILE FILE,PRE(SEC),NAME('SEC')\n OWNER(PASSWORD),ENCRYPT\n RECORD\nID LONG\nNAME STRING(10)\n . .\n" > SEC.TAL
run "an owner ID taken for an option" 255 SEC SECFILE SEC.DAT SEC.DAT "$ID" /V
[ "$(cat err.txt)" = "tvor: unknown option (see tvor --help)" ] && ok "the option message names no argument" || { fail "option message:"; cat err.txt; }

# The ID as the output's owner ID (create mode), then the input's, each way.
run "fifth argument after --" 0 SEC SECFILE SEC.DAT SEC.DAT -- "$ID" /V
run "keyed P=" 0 SEC SECFILE SEC.DAT SEC.DAT "P=$ID" /V
TVOR_OWNER_ID=$ID run "TVOR_OWNER_ID" 0 SEC SECFILE /V
# A backup keeps the files as they are, and its manifest no owner ID.
run "a run with a backup" 0 SEC SECFILE SEC.DAT SEC.DAT "P=$ID" /V --backup=bk
run "its restore" 0 --restore=bk
rm -rf bk
run "a wrong owner ID" 4 SEC SECFILE SEC.DAT SEC.DAT -- --Zq7Wrong /V
[ "$(cat err.txt)" = "tvor: Invalid owner ID: C:\\SEC.DAT" ] && ok "a wrong ID: its message" || { fail "wrong ID message:"; cat err.txt; }
TVOR_OWNER_ID=$ID timeout 10 "$TVDUMP_BIN" --verify SEC.DAT >out.txt 2>err.txt && ok "tvdump verifies the file under the ID" || { fail "tvdump --verify"; cat err.txt; }
never_shown "tvdump"

# While a run waits, what the process shows of its arguments and environment
# holds no owner ID. The run: an automatic one whose compile fails (its error
# file is the sign it got there); with keys from a pipe that is no terminal it
# then waits for a key before it ends with exit code 4, and the pipe is held
# open here until the looks are done.
printf 'BADFILE FILE\n RECORD\nA WIBBLE\n .\n .\n' > BAD.TAL
mkfifo keys
# watch NAME args...: TVOR_OWNER_ID as the caller set it.
watch() {
  local name=$1; shift
  rm -f BAD.ERR
  exec 3<>keys
  "$TVOR_BIN" "$@" <keys >out.txt 2>err.txt 3>&- &
  local pid=$! deadline=$((SECONDS + 30))
  until [ -s BAD.ERR ] || ((SECONDS >= deadline)); do sleep 0.05; done
  local seen=0 samples=0
  for _ in $(seq 20); do
    kill -0 "$pid" 2>/dev/null || break
    tr '\0' ' ' <"/proc/$pid/cmdline" >cmdline.txt 2>/dev/null || break
    tr '\0' '\n' <"/proc/$pid/environ" >environ.txt 2>/dev/null || break
    grep -qF BADFILE cmdline.txt || break   # read while it still was this run
    samples=$((samples + 1))
    grep -qaF -- "$MARK" cmdline.txt environ.txt && seen=1
    sleep 0.01
  done
  kill -0 "$pid" 2>/dev/null || fail "$name: the run did not wait for its key"
  exec 3>&-   # the end of the keys answers the window
  wait "$pid"; local rc=$?
  [ "$rc" = 4 ] || fail "$name: exit $rc, wanted 4"
  if [ "$samples" = 0 ]; then fail "$name: the process was never seen"
  elif [ "$seen" = 1 ]; then fail "$name: /proc showed the owner ID"; cat cmdline.txt
  else ok "$name: $samples looks at /proc/PID/cmdline and environ, no owner ID"; fi
  rm -f cmdline.txt environ.txt
  never_shown "$name"
}
watch "waiting, fifth argument" BAD BADFILE I.DAT O.DAT -- "$ID"
watch "waiting, P=" BAD BADFILE "P=$ID"
watch "waiting, PASSWORD= and quoted" BAD BADFILE "PASSWORD=\"$ID\""
TVOR_OWNER_ID=$ID watch "waiting, TVOR_OWNER_ID" BAD BADFILE
watch "waiting, an ID of 300 characters" BAD BADFILE "P=$ID$(printf '%0290d' 0)"

echo "$failures failed"
[ "$failures" = 0 ]
