# Sourced by the rvkit command-line tests: the binaries from the arguments, a scratch folder
# removed at exit, and checks that count failures.
#   . harness.sh RVKIT VDRIVE NAME
RVKIT=${1:?rvkit binary}
VDRIVE=${2:?vdrive binary}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/$3.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
# run EXPECTED_STATUS ARGS...: runs rvkit, output in $WORK/out and $WORK/err.
run() {
  local want=$1
  shift
  "$RVKIT" "$@" >"$WORK/out" 2>"$WORK/err" </dev/null
  local got=$?
  [ "$got" = "$want" ] || fail "rvkit $*: exit $got, expected $want: $(tail -n 2 "$WORK/err")"
}
has() { grep -q -- "$2" "$WORK/$1" || fail "$3 (no '$2' in $1: $(head -c 300 "$WORK/$1"))"; }
