#!/usr/bin/env bash
# The first recording of a blank disc fails (a write error at the first write, at a middle
# write, a time-out at a middle write) or is killed in the middle; nothing was recorded
# before it, so the next two recordings must succeed as on a blank disc, say that they
# ignored what the failed one left, and read back by the independent readers.
# Usage: first_failed.sh RVKIT VDRIVE [MEDIUM...]   (default: dvd-rw cd-r dvd+r dvd-r)
set -u
rvkit=$1
vdrive=$2
shift 2
media=("$@")
[ ${#media[@]} -eq 0 ] && media=(dvd-rw cd-r dvd+r dvd-r)
work=$(mktemp -d "${TMPDIR:-/tmp}/rv-first.XXXXXX")
trap 'rm -rf "$work"' EXIT
here=$(dirname "$0")
. "$here/readers.sh"
. "$here/first_case.sh"

mkdir -p "$work/s1" "$work/s2" "$work/s3"
echo first >"$work/s1/FIRST.TXT"
head -c 3000000 /dev/urandom >"$work/s2/BIG2.BIN"
echo third >"$work/s3/THIRD.TXT"

record() {  # DISC OUT SOURCE
  RVKIT_VDRIVES="$1" timeout 120 "$rvkit" record D: "$3"/* -q >"$2" 2>&1
}

cases=("first write|op=write10|sense=3/0C/00" "middle write|op=write10,nth=8|sense=3/0C/00"
  "middle write|op=write10,nth=8|timeout" "last write|op=write10,lba=LAST|sense=3/0C/00"
  "middle write|op=write10,nth=10|kill")
failures=0
for m in "${media[@]}"; do
  for c in "${cases[@]}"; do
    IFS='|' read -r label sel action <<<"$c"
    first_case "$m" "$sel" "$action"
    if [ "$verdict" = ok ]; then
      echo "PASS $m $label ${action%%=*} (exit $rc2)"
    else
      echo "FAIL $m $label ${action%%=*} (exit $rc2): $why"
      "$vdrive" info "$work/f.vd" | sed 's/^/    /'
      failures=$((failures + 1))
    fi
  done
done
[ $failures -eq 0 ]
