#!/usr/bin/env bash
# The fault matrix: for every recordable medium, a recording is given a sense error, a
# time-out and a not-ready period at each phase (armed from outside the process through the
# disc's side file). Each case records a first session cleanly, records a second one under
# the fault, then a third one without it, and checks:
#   - no run hangs (each is bounded by `timeout`);
#   - the faulty recording's exit status (0 done, 4 recorded but closed, else failed) is
#     what the end state of the disc says;
#   - the third recording succeeds;
#   - every file of every completed recording reads back from the last session by xorriso
#     and isoinfo, and the first session's by pycdlib (/usr/bin/python3) and 7z.
# A DVD-RAM, which takes no recording once it holds data, is given the fault at its first
# recording instead (ram_case below).
# Usage: run.sh [--reduced] [--table FILE] RVKIT VDRIVE
# --reduced runs a few media and phases (the suite's form); --table writes the results as a
# Markdown table.
set -u
reduced=0
table=""
while [ $# -gt 2 ]; do
  case $1 in
    --reduced) reduced=1; shift ;;
    --table) table=$2; shift 2 ;;
    *) break ;;
  esac
done
rvkit=$1
vdrive=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/rv-faults.XXXXXX")
trap 'rm -rf "$work"' EXIT
limit=${FAULT_CASE_LIMIT:-120}

media=(cd-r cd-rw dvd-r dvd-rw dvd+r dvd+rw dvd-ram)
# FAULT_MEDIA="cd-r dvd+r" runs those media only.
[ -n "${FAULT_MEDIA:-}" ] && read -r -a media <<<"$FAULT_MEDIA"
# phase label, then the fault's selector (without its action).
phases=(
  "preparation|op=mode-select10"
  "set-up|SETUP"
  "first write|op=write10"
  "middle write|op=write10,nth=8"
  "last write|LAST"
  "flush|op=synchronize-cache"
  "close track|CLOSE:track"
  "close session|CLOSE:session"
  "close disc|CLOSE:disc"
)
actions=("sense=3/0C/00" "timeout" "not-ready=40")
if [ $reduced -eq 1 ]; then
  media=(cd-r dvd+r)
  phases=("first write|op=write10" "last write|LAST" "close session|CLOSE:session")
  actions=("sense=3/0C/00" "timeout")
fi

# The medium's own set-up command: the next writable address's question (CD, DVD+R),
# the track reservation (DVD-R), the quick format for incremental recording (DVD-RW).
setup_op() {
  case $1 in
    dvd-r) echo "op=reserve-track" ;;
    dvd-rw) echo "op=format-unit" ;;
    dvd+rw | dvd-ram) echo "op=read-capacity" ;;
    *) echo "op=read-track-information,nth=2" ;;
  esac
}

# The CLOSE TRACK/SESSION that closes the track, the session or the disc on the medium, by
# its place among those the recorder sends; "-" where the medium has none.
close_op() {
  local m=$1 what=$2
  case $m:$what in
    cd-r:track | cd-rw:track | dvd+rw:track | dvd-ram:*) echo - ;;
    cd-r:* | cd-rw:* | dvd+rw:*) echo "op=close-track-session,nth=1" ;;
    *:track) echo "op=close-track-session,nth=1" ;;
    *) echo "op=close-track-session,nth=2" ;;
  esac
}

mkdir -p "$work/s1" "$work/s2" "$work/s3"
echo first >"$work/s1/FIRST.TXT"
head -c 3000000 /dev/urandom >"$work/s1/BIG1.BIN"
echo second >"$work/s2/SECOND.TXT"
head -c 3000000 /dev/urandom >"$work/s2/BIG2.BIN"
echo third >"$work/s3/THIRD.TXT"

record() {  # DISC OUT SOURCE [--close]
  local disc=$1 out=$2 src=$3
  shift 3
  RVKIT_VDRIVES="$disc" timeout "$limit" "$rvkit" record D: "$src"/* -q "$@" >"$out" 2>&1
}

. "$(dirname "$0")/readers.sh"
. "$(dirname "$0")/first_case.sh"

rows=()
failures=0
cases=0

# The volume space size of the ISO 9660 tree at sector 0 of DISC (its last block + 1).
volume_blocks() {
  "$vdrive" export "$1" "$work/vol.iso" --disc >/dev/null 2>&1 || return 1
  od -An -tu4 -j $((16 * 2048 + 80)) -N4 "$work/vol.iso" | tr -d ' '
  rm -f "$work/vol.iso"
}

# DVD-RAM: a disc holding data takes no further recording (only a blank one is writable),
# so the fault hits the first recording of a blank disc. A recording that failed must leave
# the disc blank for the next one, which succeeds and reads back; one that succeeded leaves
# a disc the next recording refuses, and its files read back.
ram_case() {  # LABEL SELECTOR ACTION
  local label=$1 sel=$2 a=$3 disc="$work/d.vd" verdict=ok why="" spec rc2=0 rc3=na msg bad
  rm -f "$disc" "$disc.faults"
  "$vdrive" create "$disc" --media dvd-ram >/dev/null
  spec="$sel,$a"
  if [[ $spec == *lba=LAST* ]]; then
    cp "$disc" "$work/dry.vd"
    record "$work/dry.vd" "$work/dry.out" "$work/s2"
    spec=${spec/lba=LAST/lba=$(($(volume_blocks "$work/dry.vd") - 1))}
    rm -f "$work/dry.vd"
  fi
  echo "$spec" >"$disc.faults"
  record "$disc" "$work/r2.out" "$work/s2" || rc2=$?
  rm -f "$disc.faults"
  [ $rc2 -eq 124 ] && { verdict=FAIL; why="faulty recording hung"; }
  msg=$(grep -m1 'rvkit:' "$work/r2.out" | cut -c1-70)
  if [ $rc2 -ne 0 ] && [ -z "$msg" ]; then verdict=FAIL; why="failure without a message"; fi
  if [ "$verdict" = ok ]; then
    rc3=0
    record "$disc" "$work/r3.out" "$work/s1" || rc3=$?
    if [ $rc2 -eq 0 ]; then
      bad=$(reads_back "$disc" BIG2.BIN "$work/s2/BIG2.BIN") || { verdict=FAIL; why="recorded file by ${bad:-export}"; }
      [ "$verdict" = ok ] && [ "$rc3" = 0 ] && { verdict=FAIL; why="a recorded DVD-RAM took a second recording"; }
    elif [ "$rc3" != 0 ]; then
      verdict=FAIL
      why="next recording: exit $rc3 $(grep -m1 'rvkit:' "$work/r3.out" | cut -c1-60)"
    else
      bad=$(reads_back "$disc" FIRST.TXT "$work/s1/FIRST.TXT") || { verdict=FAIL; why="next recording's file by ${bad:-export}"; }
      [ "$verdict" = ok ] && { bad=$(first_reads_back "$disc") || { verdict=FAIL; why="next recording by ${bad:-export}"; }; }
    fi
  fi
  [ "$verdict" = ok ] || failures=$((failures + 1))
  line="| dvd-ram | $label | ${a%%=*} | $rc2 | $rc3 | $verdict | ${why:-${msg:-}} |"
  rows+=("$line")
  echo "$line"
}
for m in "${media[@]}"; do
  for p in "${phases[@]}"; do
    label=${p%%|*}
    sel=${p#*|}
    close=()
    case $sel in
      SETUP) sel=$(setup_op "$m") ;;
      LAST) sel="op=write10,lba=LAST" ;;
      CLOSE:*)
        [ "$sel" = CLOSE:disc ] && close=(--close)
        sel=$(close_op "$m" "${sel#CLOSE:}")
        ;;
    esac
    if [ "$sel" = - ]; then
      rows+=("| $m | $label | - | - | - | n/a | the medium has no such command |")
      continue
    fi
    for a in "${actions[@]}"; do
      cases=$((cases + 1))
      if [ "$m" = dvd-ram ]; then
        ram_case "$label" "$sel" "$a"
        continue
      fi
      disc="$work/d.vd"
      rm -f "$disc" "$disc.faults"
      "$vdrive" create "$disc" --media "$m" >/dev/null
      verdict=ok
      why=""
      record "$disc" "$work/r1.out" "$work/s1" || { verdict=FAIL; why="first recording: $(tail -n1 "$work/r1.out")"; }
      spec="$sel,$a"
      if [[ $spec == *lba=LAST* ]] && [[ $m == dvd-rw || $m == dvd+rw ]]; then
        # Rewritten in place: the front (blocks 0 to 271) is written last.
        spec=${spec/lba=LAST/lba=271}
      elif [[ $spec == *lba=LAST* ]]; then
        # The last block the second recording writes, found by recording it on a copy.
        cp "$disc" "$work/dry.vd"
        record "$work/dry.vd" "$work/dry.out" "$work/s2"
        last=$("$vdrive" info "$work/dry.vd" |
          sed -nE 's/^ +track +[0-9]+: +start ([0-9]+), size [0-9]+, recorded ([0-9]+).*/\1 \2/p' |
          awk '$2 > 0 { l = $1 + $2 - 1 } END { print l }')
        rm -f "$work/dry.vd"
        spec=${spec/lba=LAST/lba=$last}
      fi
      echo "$spec" >"$disc.faults"
      rc2=0
      record "$disc" "$work/r2.out" "$work/s2" "${close[@]}" || rc2=$?
      rm -f "$disc.faults"
      [ $rc2 -eq 124 ] && { verdict=FAIL; why="faulty recording hung"; }
      msg=$(grep -m1 'rvkit:' "$work/r2.out" | cut -c1-70)
      if [ $rc2 -ne 0 ] && [ -z "$msg" ]; then verdict=FAIL; why="failure without a message"; fi
      # A disc closed (asked for, or closed by the drive instead) takes no next recording.
      closed=0
      "$vdrive" info "$disc" | grep -qx 'status: *complete' && closed=1
      rc3=na
      if [ "$verdict" = ok ] && [ $closed -eq 0 ]; then
        rc3=0
        record "$disc" "$work/r3.out" "$work/s3" || rc3=$?
        [ "$rc3" != 0 ] && { verdict=FAIL; why="next recording: exit $rc3 $(grep -m1 'rvkit:' "$work/r3.out" | cut -c1-60)"; }
      fi
      if [ "$verdict" = ok ]; then
        bad=$(reads_back "$disc" FIRST.TXT "$work/s1/FIRST.TXT") || { verdict=FAIL; why="session 1 file by ${bad:-export}"; }
      fi
      if [ "$verdict" = ok ] && [ $rc2 -eq 0 -o $rc2 -eq 4 ]; then
        bad=$(reads_back "$disc" BIG2.BIN "$work/s2/BIG2.BIN") || { verdict=FAIL; why="recorded file of the faulty run by ${bad:-export}"; }
      fi
      if [ "$verdict" = ok ] && [ "$rc3" = 0 ]; then
        bad=$(reads_back "$disc" THIRD.TXT "$work/s3/THIRD.TXT") || { verdict=FAIL; why="next recording's file by ${bad:-export}"; }
      fi
      if [ "$verdict" = ok ]; then
        bad=$(first_reads_back "$disc") || { verdict=FAIL; why="first session by ${bad:-export}"; }
      fi
      [ "$verdict" = ok ] || failures=$((failures + 1))
      line="| $m | $label | ${a%%=*} | $rc2 | $rc3 | $verdict | ${why:-${msg:-}} |"
      rows+=("$line")
      echo "$line"
    done
  done
done
# The first recording of a blank disc on each sequential medium, given the fault at its
# set-up and its writes: the disc it leaves takes the next two recordings as a blank one
# does ("next" is their exit).
if [ $reduced -eq 0 ]; then
  for m in cd-r dvd-r dvd-rw dvd+r; do
    [[ " ${media[*]} " == *" $m "* ]] || continue
    for p in "set-up|$(setup_op "$m")" "first write|op=write10" "middle write|op=write10,nth=8" \
      "last write|op=write10,lba=LAST"; do
      for a in "${actions[@]}"; do
        cases=$((cases + 1))
        first_case "$m" "${p#*|}" "$a"
        [ "$verdict" = ok ] || failures=$((failures + 1))
        line="| $m | first recording, ${p%%|*} | ${a%%=*} | $rc2 | $rc3 | $verdict | ${why:-${msg:-}} |"
        rows+=("$line")
        echo "$line"
      done
    done
  done
fi
echo "fault matrix: $cases cases, $failures failed"
if [ -n "$table" ]; then
  {
    echo "| Medium | Phase | Fault | Exit of the faulty recording | Exit of the next | Result | Note |"
    echo "|---|---|---|---|---|---|---|"
    printf '%s\n' "${rows[@]}"
  } >"$table"
fi
[ $failures -eq 0 ]
