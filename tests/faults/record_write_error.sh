#!/usr/bin/env bash
# rvkit record onto virtual discs armed with a write error from outside the process (the
# disc's side file, and VDRIVE_FAULTS): the recording must fail with a non-zero exit and
# say which sense the drive gave.
# Usage: record_write_error.sh RVKIT VDRIVE
set -u
rvkit=$1
vdrive=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/rv-write-error.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/src"
echo hello >"$work/src/a.txt"
head -c 2000000 /dev/zero | tr '\0' 'x' >"$work/src/b.bin"
failures=0

# check NAME MEDIA HOW: records onto a new disc of MEDIA armed as HOW says (side or env).
check() {
  local name=$1 media=$2 how=$3
  local disc="$work/$name.vd"
  "$vdrive" create "$disc" --media "$media" >/dev/null || { echo "FAIL $name: vdrive create"; return 1; }
  local spec="op=write10,nth=3,sense=3/0C/00"
  local rc
  if [ "$how" = side ]; then
    echo "$spec" >"$disc.faults"
    RVKIT_VDRIVES="$disc" "$rvkit" record D: "$work/src" >"$work/$name.out" 2>&1
    rc=$?
  else
    VDRIVE_FAULTS="disc=$name.vd,$spec" RVKIT_VDRIVES="$disc" "$rvkit" record D: "$work/src" \
      >"$work/$name.out" 2>&1
    rc=$?
  fi
  if [ $rc -eq 0 ]; then
    echo "FAIL $name: rvkit record exited 0 after a write error"
    tail -n 5 "$work/$name.out"
    return 1
  fi
  if ! grep -q '03-0C-00' "$work/$name.out"; then
    echo "FAIL $name: the write error's sense 03-0C-00 is not in the message"
    tail -n 5 "$work/$name.out"
    return 1
  fi
  echo "PASS $name: exit $rc, $(grep -m1 '03-0C-00' "$work/$name.out")"
}

check cd_side cd-r side || failures=$((failures + 1))
check dvdplus_env dvd+r env || failures=$((failures + 1))
[ $failures -eq 0 ]
