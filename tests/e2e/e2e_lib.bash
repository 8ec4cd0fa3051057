# The prelude the end-to-end tests share (sourced): a work folder removed on
# exit (a test that needs more on exit sets its own trap, removing it too),
# the failure count, and the lines each check prints.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL $1"; failures=$((failures + 1)); }
ok() { echo "ok   $1"; }
# check NAME COMMAND...: ok when the command succeeds, a failure otherwise.
check() { local name=$1; shift; if "$@"; then ok "$name"; else fail "$name"; fi; }
