#!/usr/bin/env bash
# The man pages say what the programs' --help texts say: every line of `rvkit --help`, of
# each `rvkit COMMAND --help`, of `vdrive --help` and of `vdrive-sg --help` is on its page
# as the page reads once formatted (groff), in the same order, and each rvkit command has
# its section.
#   tests/package/man_pages.sh MAN_DIR RVKIT VDRIVE VDRIVE_SG
set -uo pipefail
man_dir=${1:?folder of the .1 pages} rvkit=${2:?rvkit} vdrive=${3:?vdrive} vdrive_sg=${4:?vdrive-sg}
work=$(mktemp -d "${TMPDIR:-/tmp}/man-pages.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# A page as text, every line without its indentation and trailing blanks.
render() {
  local page=$1
  [ -f "$page" ] || page=$page.gz
  zcat -f "$page" | groff -man -Tascii -P-cbou 2>"$work/groff.err" | sed -E 's/^ +//; s/ +$//'
  [ -s "$work/groff.err" ] && fail "groff on $1: $(head -n 3 "$work/groff.err")"
}

# expect PAGE_TEXT NAME HELP...: the help text's lines appear in the page, in order.
expect() {
  local text=$1 name=$2
  shift 2
  "$@" --help 2>/dev/null | sed -E 's/^ +//; s/ +$//' | grep -v '^$' >"$work/help" ||
    { fail "$name: no help text"; return; }
  [ -s "$work/help" ] || { fail "$name: empty help text"; return; }
  awk -v name="$name" 'NR == FNR { page[++n] = $0; next }
       { while (at < n && page[++at] != $0) {}
         if (page[at] != $0) { print "FAIL " name ": \"" $0 "\" is not on the page (in order)"; bad = 1; exit } }
       END { exit bad }' "$text" "$work/help" || failures=$((failures + 1))
}

render "$man_dir/rvkit.1" >"$work/rvkit.txt"
expect "$work/rvkit.txt" "rvkit --help" "$rvkit"
commands=$("$rvkit" --help | sed -nE 's/^  ([a-z]+) .*/\1/p' | grep -vx rvkit)
[ "$(wc -w <<<"$commands")" -ge 8 ] || fail "rvkit --help lists only: $commands"
for c in $commands; do
  grep -qx "$c" "$work/rvkit.txt" || fail "rvkit(1) has no section $c"
  sed -n "/^$c\$/,\$p" "$work/rvkit.txt" >"$work/section.txt"
  expect "$work/section.txt" "rvkit $c --help" "$rvkit" "$c"
done
render "$man_dir/vdrive.1" >"$work/vdrive.txt"
expect "$work/vdrive.txt" "vdrive --help" "$vdrive"
render "$man_dir/vdrive-sg.1" >"$work/vdrive-sg.txt"
expect "$work/vdrive-sg.txt" "vdrive-sg --help" "$vdrive_sg"
grep -q 'vdrive-sg start STATE_DIR' "$work/vdrive-sg.txt" ||
  fail "vdrive-sg(1) does not show the installed script's own command line"
head -n 1 "$work/rvkit.txt" | grep -q '^RVKIT(1)' || fail "rvkit(1) has no title line"

if [ "$failures" -eq 0 ]; then
  echo "PASS man pages agree with --help ($(wc -w <<<"$commands") rvkit commands)"
else
  echo "FAIL $failures checks of the man pages"
  exit 1
fi
