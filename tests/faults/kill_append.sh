#!/usr/bin/env bash
# A recording killed at several moments (set-up, first write, a middle write, the last write,
# flush, close) on each sequential medium and on DVD-RW, then two appends: both must succeed,
# and every file of every completed recording reads back by xorriso and isoinfo from the last
# session, the first session's by pycdlib and 7z.
# vdrive runs inside the killed process, so the kill takes the drive with it, as a power loss
# does: what it received but never synchronised is lost, the disc file keeps its last commit.
# The moment is reached by a not-ready period armed at a command (from the disc's side file):
# from that command on the drive answers not ready, the recorder waits, and is killed there.
# Where the recorder does not wait on that command it fails at once, which leaves the disc as
# a kill at that moment does.
# Usage: kill_append.sh RVKIT VDRIVE [MEDIUM...]   (default: cd-r dvd-r dvd+r dvd-rw)
set -u
rvkit=$1
vdrive=$2
shift 2
media=("$@")
[ ${#media[@]} -eq 0 ] && media=(cd-r dvd-r dvd+r dvd-rw)
work=$(mktemp -d "${TMPDIR:-/tmp}/rv-kill.XXXXXX")
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/readers.sh"

mkdir -p "$work/s1" "$work/s2" "$work/s3" "$work/s4"
echo first >"$work/s1/FIRST.TXT"
head -c 3000000 /dev/urandom >"$work/s2/BIG2.BIN"
echo third >"$work/s3/THIRD.TXT"
head -c 1000000 /dev/urandom >"$work/s4/FOURTH.BIN"

record() {  # DISC OUT SOURCE
  RVKIT_VDRIVES="$1" timeout 120 "$rvkit" record D: "$3"/* -q >"$2" 2>&1
}

setup_of() {
  case $1 in
    dvd-r) echo op=reserve-track ;;
    dvd-rw) echo op=format-unit ;;
    *) echo op=read-track-information,nth=2 ;;
  esac
}

moments=("set-up|SETUP" "first write|op=write10" "middle write|op=write10,nth=10"
  "last write|op=write10,nth=40" "flush|op=synchronize-cache" "close|op=close-track-session"
  "close session|op=close-track-session,nth=2")
failures=0
for m in "${media[@]}"; do
  all=("${moments[@]}")
  # Rewritten in place, a DVD-RW's append writes its front (blocks 0 to 271) last, after the
  # rest was flushed.
  [ "$m" = dvd-rw ] && all+=("front|op=write10,lba=0")
  for entry in "${all[@]}"; do
    label=${entry%%|*}
    sel=${entry#*|}
    [ "$sel" = SETUP ] && sel=$(setup_of "$m")
    disc="$work/d.vd"
    rm -f "$disc" "$disc.faults"
    "$vdrive" create "$disc" --media "$m" >/dev/null
    why=""
    record "$disc" "$work/r1.out" "$work/s1" || why="first recording failed"
    record_killed "$disc" "$work/r2.out" "$work/s2" "$sel"
    how=$killed_how
    rc2=$killed_rc
    [ -z "$why" ] && { record "$disc" "$work/r3.out" "$work/s3" || why="first append: $(grep -m1 rvkit: "$work/r3.out")"; }
    [ -z "$why" ] && { record "$disc" "$work/r4.out" "$work/s4" || why="second append: $(grep -m1 rvkit: "$work/r4.out")"; }
    if [ -z "$why" ]; then
      for f in s1/FIRST.TXT s3/THIRD.TXT s4/FOURTH.BIN; do
        bad=$(reads_back "$disc" "${f#*/}" "$work/$f") || { why="${f#*/} by ${bad:-export}"; break; }
      done
    fi
    if [ -z "$why" ] && [ $rc2 -eq 0 ]; then
      bad=$(reads_back "$disc" BIG2.BIN "$work/s2/BIG2.BIN") || why="BIG2.BIN (recorded) by ${bad:-export}"
    fi
    [ -z "$why" ] && { bad=$(first_reads_back "$disc") || why="first session by ${bad:-export}"; }
    if [ -n "$why" ]; then
      echo "FAIL $m $label ($how, exit $rc2): $why"
      "$vdrive" info "$disc" | sed 's/^/    /'
      failures=$((failures + 1))
    else
      echo "PASS $m $label ($how, exit $rc2)"
    fi
  done
done
[ $failures -eq 0 ]
