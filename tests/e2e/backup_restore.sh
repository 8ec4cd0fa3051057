#!/usr/bin/env bash
# --backup=DIR keeps the old family before the cut-over (by hard link, or by
# copy across file systems) and tvor --restore=DIR gives every file back byte
# for byte; a restore after a later change refuses and leaves everything,
# --force restores; a backup that cannot be made renames nothing (exit 5);
# a restore killed at any moment leaves every family old or every family
# restored once one of them is opened again.
set -u
source "$(dirname "$0")/e2e_lib.bash"
ex="$TVOR_SOURCE_DIR/examples"
GEN=$(dirname "$TVOR_BIN")/bench/bench_restructure_data
fresh() {
  rm -rf "$work/d" "$work"/bk*; mkdir -p "$work/d"; cd "$work/d" || exit 1
  cp "$ex"/CUST.TAL "$ex"/CUST.DAT "$ex"/CUST.MEM "$ex"/CUST.K0? .
  chmod u+w ./*
}
# The family's files with their bytes (and, with "stamps", their times).
family() { find . -maxdepth 1 -type f ! -name '*.TAL' -printf '%f %s\n' | sort; sha256sum -- $(ls | grep -v TAL) 2>/dev/null | sort -k2; }
# The same without work files.
members() { family | grep -vE '\.(T00|M00|W..|V..|KTP)( |$)'; }
snapshot() { find . -type f -printf '%p %s %T@\n' | sort; sha256sum $(find . -type f | sort); }
run() {
  local want=$1; shift
  "$@" </dev/null >"$work/out.txt" 2>"$work/err.txt"; local rc=$?
  [ "$rc" == "$want" ] || { echo "  exit $rc, wanted $want"; cat "$work/err.txt"; return 1; }
}
stderr_is_one_line_with() {
  [ "$(wc -l <"$work/err.txt")" = 1 ] && grep -qF -- "$1" "$work/err.txt" ||
    { echo "  stderr:"; cat "$work/err.txt"; return 1; }
}
out_has() { grep -qF -- "$1" "$work/out.txt" || { echo "  stdout:"; cat "$work/out.txt"; return 1; }; }

# ---- backup then restore, by hard link and by copy
for how in link copy; do
  fresh; before=$(family); inode=$(stat -c %i CUST.DAT)
  env=(); [ $how = copy ] && env=(TVOR_FAULT_CROSS_DEVICE=1)
  check "$how: run with a backup" run 0 env "${env[@]}" "$TVOR_BIN" CUST CUSTOMERS /V --backup="$work/bk"
  check "$how: the files changed" test "$before" != "$(family)"
  kept=$(stat -c %i "$work/bk/1-CUST.DAT/CUST.DAT")
  if [ $how = link ]; then
    check "link: the old data file kept by a link" test "$kept" = "$inode"
  else
    check "copy: the old data file kept by a copy" test "$kept" != "$inode"
  fi
  check "$how: the backup holds the old family" \
    test "$(cd "$work/bk/1-CUST.DAT" && sha256sum * | sort -k2)" = "$(echo "$before" | grep -v '^CUST' )"
  check "$how: restore" run 0 env "${env[@]}" "$TVOR_BIN" --restore="$work/bk"
  check "$how: restore says so" out_has 'C:\CUST.DAT restored from the backup of'
  check "$how: every file back byte for byte (the new key file gone)" test "$before" = "$(family)"
  check "$how: verifies" "$TVDUMP_BIN" --verify CUST.DAT
  check "$how: a second restore has nothing to do" run 0 "$TVOR_BIN" --restore="$work/bk"
  check "$how: ... and says so" out_has 'C:\CUST.DAT is as the backup has it already'
done

# ---- from another folder: the manifest finds the family where it lies
fresh; before=$(family)
check "elsewhere: run" run 0 "$TVOR_BIN" CUST CUSTOMERS /V --backup=../bk
cd "$work" || exit 1
check "elsewhere: restore from the parent folder" run 0 "$TVOR_BIN" --restore=bk
cd "$work/d" || exit 1
check "elsewhere: every file back" test "$before" = "$(family)"

# ---- a later change refuses the restore, --force restores all the same
fresh; before=$(family)
check "changed: run" run 0 "$TVOR_BIN" CUST CUSTOMERS /V --backup="$work/bk"
printf 'X' | dd of=CUST.MEM bs=1 seek=10 conv=notrunc status=none
touch -d '2020-01-01' CUST.MEM
changed=$(snapshot)
check "changed: refused, exit 4" run 4 "$TVOR_BIN" --restore="$work/bk"
check "changed: one line says why" stderr_is_one_line_with \
  "tvor: C:\\CUST.DAT changed since the backup in $work/bk was made (CUST.MEM holds other bytes); --force restores it all the same"
check "changed: nothing touched" test "$changed" = "$(snapshot)"
check "changed: --force restores" run 0 "$TVOR_BIN" --restore="$work/bk" --force
check "changed: --force warns" stderr_is_one_line_with 'tvor: warning: C:\CUST.DAT had changed since the backup (CUST.MEM holds other bytes); restored all the same'
check "changed: every file back" test "$before" = "$(family)"

# ---- a backup that cannot be made: nothing renamed, exit 5
fresh; before=$(snapshot)
check "full backup disk: exit 5" run 5 env TVOR_FAULT_FULL_UNDER="$work/bk" "$TVOR_BIN" CUST CUSTOMERS /V --backup="$work/bk"
check "full backup disk: one line" stderr_is_one_line_with "tvor: Cannot back up data file: cannot make the backup folder $work/bk: no space left on device"
check "full backup disk: old family, no work file" test "$before" = "$(snapshot)"
check "full backup disk: no backup left" test ! -e "$work/bk"
mkdir "$work/bk"
check "full disk in the folder: exit 5" run 5 env TVOR_FAULT_FULL_UNDER="$work/bk" TVOR_FAULT_CROSS_DEVICE=1 "$TVOR_BIN" CUST CUSTOMERS /V --backup="$work/bk"
check "full disk in the folder: says what" stderr_is_one_line_with "tvor: Cannot back up data file: cannot make the backup folder $work/bk/1-CUST.DAT: no space left on device"
check "full disk in the folder: old family, no work file" test "$before" = "$(snapshot)"
check "full disk in the folder: the folder empty again" test -z "$(ls -A "$work/bk")"

# ---- a folder that holds a backup is refused before anything is read
fresh
check "held: first run" run 0 "$TVOR_BIN" CUST CUSTOMERS /V --backup="$work/bk"
before=$(snapshot); kept=$(cd "$work/bk" && snapshot)
check "held: second run refused, exit 4" run 4 "$TVOR_BIN" CUST CUSTOMERS /V --backup="$work/bk"
check "held: one line" stderr_is_one_line_with "tvor: $work/bk already holds a backup: restore it (tvor --restore=$work/bk) or move it away, or name another folder"
check "held: nothing written" test "$before" = "$(snapshot)" -a "$kept" = "$(cd "$work/bk" && snapshot)"
check "no backup there: exit 4" run 4 "$TVOR_BIN" --restore="$work/nothing"
check "no backup there: one line" stderr_is_one_line_with "tvor: $work/nothing holds no backup (no MANIFEST)"
check "--backup without /V: exit 255" run 255 "$TVOR_BIN" CUST CUSTOMERS --backup="$work/bk2"
check "--restore with names: exit 255" run 255 "$TVOR_BIN" --restore="$work/bk" CUST

# ---- a family the run made is deleted by the restore
fresh
check "made: run to a new name" run 0 "$TVOR_BIN" CUST CUSTOMERS CUST.DAT NEW.DAT /V --backup="$work/bk"
check "made: new family there" test -f NEW.DAT -a -f NEW.K01
check "made: restore" run 0 "$TVOR_BIN" --restore="$work/bk"
left=$(ls | grep '^NEW\.')
check "made: the new family is gone ($left)" test -z "$left"

# ---- every FILE of a program with a backup: one restore puts all back
fresh
cat > BIG.TAL <<'TAL'
BIGFILE  FILE,PRE(BIG),NAME('BIG')
NOTES    MEMO(30)
BYID     KEY(BIG:ID),DUP
BYNAME   KEY(BIG:NAME),DUP
         RECORD
ID         LONG
NAME       STRING(20)
         . .
TAL
"$GEN" BIG.TAL BIGFILE BIG.DAT --synthetic 200000 >/dev/null || fail "generator"
# The program: BIG widened, CUST as CUST.TAL has it, MADE without a file.
{ sed 's/STRING(20)/STRING(24)/' BIG.TAL; cat CUST.TAL; cat <<'TAL'
MADE     FILE,PRE(MAD),NAME('MADE')
BYID     KEY(MAD:ID)
         RECORD
ID         LONG
         . .
TAL
} > PROG.TAL
old=$(family)
check "all: run with a backup" run 0 "$TVOR_BIN" PROG --all --create --backup="$work/bk"
check "all: every family kept" test -d "$work/bk/1-BIG.DAT" -a -d "$work/bk/2-CUST.DAT" -a -d "$work/bk/3-MADE.DAT"
check "all: MADE made" test -f MADE.DAT
new=$(family)
mkdir "$work/newstate"; cp BIG.* CUST.* MADE.* PROG.TAL "$work/newstate/"
check "all: restore" run 0 "$TVOR_BIN" --restore="$work/bk"
check "all: every file as before the run, MADE gone" test "$old" = "$(family)"
for f in BIG CUST; do check "all: $f verifies" "$TVDUMP_BIN" --verify $f.DAT; done

# ---- killed during a restore of those families: all old or all restored
# Kills spread over the time a whole restore takes here.
rm -f ./*.* && cp "$work/newstate/"* .
start=$(date +%s.%N)
"$TVOR_BIN" --restore="$work/bk" </dev/null >/dev/null 2>&1 || fail "killed: a whole restore"
took=$(echo "$start $(date +%s.%N)" | awk '{print $2 - $1}')
seen_old=0; seen_new=0; stopped=0
for k in $(seq 1 16); do
  d=$(echo "$took $k" | awk '{printf "%.3f", $1 * $2 / 15}')
  rm -f ./*.*; cp "$work/newstate/"* .
  "$TVOR_BIN" --restore="$work/bk" </dev/null >/dev/null 2>&1 &
  pid=$!
  sleep "$d"; kill -9 "$pid" 2>/dev/null && stopped=$((stopped + 1)); wait "$pid" 2>/dev/null
  # The next opening of one of them: a run that reads BIG into another file.
  "$TVOR_BIN" BIG BIGFILE BIG.DAT OUT.DAT /V </dev/null >/dev/null 2>"$work/err.txt" ||
    { fail "killed after ${d}s: the next opening"; cat "$work/err.txt"; }
  rm -f OUT.*
  # Work files of a restore stopped before its commit may wait beside the
  # families, as a stopped run's do (the next restore or run writes over
  # them); so may the set's program journal once every family is in place.
  # MADE, which the run made, goes once the others are back: a stop in
  # between leaves it to the next restore.
  now=$(members)
  if [ "$now" = "$old" ]; then seen_old=$((seen_old + 1))
  elif [ "$now" = "$new" ]; then seen_new=$((seen_new + 1))
  elif [ "$(members | grep -v MADE)" = "$old" ]; then seen_old=$((seen_old + 1))
  else fail "killed after ${d}s: the families are mixed"; family
  fi
  check "killed after ${d}s: a second restore finishes" run 0 "$TVOR_BIN" --restore="$work/bk"
  check "killed after ${d}s: every file as before the runs" test "$old" = "$(family | grep -v '\.WPJ')"
  "$TVDUMP_BIN" --verify BIG.DAT >/dev/null && "$TVDUMP_BIN" --verify CUST.DAT >/dev/null &&
    [ ! -e MADE.DAT ] ||
    fail "killed after ${d}s: does not verify"
done
echo "a whole restore took ${took}s; $stopped killed while they ran: $seen_old then restored, $seen_new old"
check "kills came while restores ran" test "$stopped" -gt 0

# ---- a break (SIGTERM) stops a restore before its cut-over with nothing
# ---- left, or lets it finish once the cut-over began: exit 255 either way
for k in 2 5 8 11; do
  d=$(echo "$took $k" | awk '{printf "%.3f", $1 * $2 / 15}')
  rm -f ./*.*; cp "$work/newstate/"* .
  "$TVOR_BIN" --restore="$work/bk" </dev/null >/dev/null 2>"$work/err.txt" &
  pid=$!
  sleep "$d"; kill -TERM "$pid" 2>/dev/null; wait "$pid"; rc=$?
  now=$(family)
  if [ "$now" = "$old" ]; then state="every file restored"
  elif [ "$now" = "$new" ]; then state="nothing was restored"
  else state=mixed; fi
  if [ "$rc" = 0 ]; then ok "break after ${d}s: came after the end ($state)"
  else
    check "break after ${d}s: exit 255" test "$rc" = 255
    check "break after ${d}s: $state, and it says so" grep -qF "tvor: interrupted; $state from $work/bk" "$work/err.txt"
  fi
  check "break after ${d}s: all old or all restored, no work file left" test "$state" != mixed
done

if [ "$failures" -ne 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "all passed"
