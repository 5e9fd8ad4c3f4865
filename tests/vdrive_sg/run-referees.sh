#!/usr/bin/env bash
# Runs real burning tools (wodim, growisofs, xorriso, cdrdao) against vdrive through the SG
# device shim, each referee on fresh virtual discs, and reads every session back with
# isoinfo and xorriso. One line per referee: PASS, FAIL or SKIP with the reason.
#
#   tests/vdrive_sg/run-referees.sh [--work DIR] [--jobs N] BUILD_DIR [REFEREE...]
#
# --jobs N runs N referees at once (default 1); their lines still come in list order.
# Exits non-zero when a referee fails that is not in KNOWN below (known vdrive faults, kept
# so the integrator sees them; each one is a vdrive fault to mend, then to drop from here).
# Logs: BUILD_DIR/vdrive_sg-referees/<referee>/, or DIR/<referee>/ with --work (referee.log:
# every tool's output; commands.log: every command block vdrive answered). Each referee's
# discs and daemon state are kept there too.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$here/../.." && pwd)
logs=
jobs=1
while [ $# -gt 0 ]; do
  case $1 in
    --work)
      [ $# -ge 2 ] || exit 2
      mkdir -p "$2" && logs=$(cd "$2" && pwd) || exit 2
      shift 2 ;;
    --jobs)
      [ $# -ge 2 ] && [ "$2" -ge 1 ] 2>/dev/null || exit 2
      jobs=$2
      shift 2 ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || { sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
BUILD=$(cd "$1" && pwd) || exit 2
shift

declare -A KNOWN=(
)

REFEREES=(
  shim-check
  wodim-checkdrive wodim-prcap wodim-atip wodim-toc wodim-msinfo wodim-tao-multi wodim-dummy
  wodim-raw96r wodim-raw96r-multi wodim-sao wodim-sao-audio
  growisofs-dvd+r growisofs-dvd-r growisofs-dvd-rw growisofs-dvd-rw-ro growisofs-dvd+rw
  growisofs-dvd+r-dl growisofs-dvd+r-dl-compat growisofs-dvd-r-dl
  xorriso-toc xorriso-commit-cd-r xorriso-commit-dvd+r xorriso-blank-cd-rw
  xorriso-commit-dvd+r-dl xorriso-commit-dvd-r-dl
  xorriso-blank-dvd-rw xorriso-format-dvd+rw xorriso-format-dvd-rw
  cdrdao-disk-info cdrdao-write-audio cdrdao-read-toc-built
  rvkit-sg-route
  cdrskin-msinfo-multi wodim-prcap-audio icedax-audio cdrdao-write-raw-cd-text growisofs-dvd-r-dao-unaligned sgio-dvd-r-dao-appendable wodim-tao-overburn
  appends-rvkit-dvd-r appends-growisofs-rvkit-dvd-rw appends-rvkit-dvd+rw appends-growisofs-rvkit-dvd+rw appends-growisofs-udf-rvkit-dvd+rw appends-growisofs-rvkit-dvd-rw-ro
  shim-deep-checkout shim-cdrom-ioctls cdio-info-cd cdio-info-audio cdio-read-cd cdio-info-dvd sysfs-eject sysfs-blockdev sysfs-lsblk
)
ALL_REFEREES=("${REFEREES[@]}")
[ $# -gt 0 ] && REFEREES=("$@")

# shellcheck source=lib.sh
. "$here/lib.sh"
for f in wodim growisofs xorriso cdrdao rvkit vdrive_more model deep cdio sysfs appends; do
  # shellcheck disable=SC1090
  . "$here/$f.sh"
done

ref_shim_check() {
  start_daemon "$(new_disc cd cd-r)" || return 1
  tool /usr/bin/python3 "$here/shim_check.py" || { fail "$(tail -n 1 "$WORK/out")"; return 1; }
}

# The function behind a referee name: wodim-tao-multi -> ref_wodim_tao_multi.
function_of() {
  local n=$1
  n=${n//dvd+/dvdplus}
  n=${n//dvd-/dvdminus}
  n=${n//cd-r/cdr}
  echo "ref_${n//-/_}"
}

needs() {  # the programs a referee family needs
  case $1 in
    shim-*) echo python3 ;;
    wodim-*) echo wodim genisoimage isoinfo xorriso ;;
    growisofs-*) echo growisofs dvd+rw-mediainfo genisoimage isoinfo xorriso ;;
    xorriso-*) echo xorriso isoinfo ;;
    cdrdao-*) echo cdrdao wodim genisoimage ;;
    cdio-*) echo cd-info cd-read genisoimage ;;
    appends-*) echo growisofs dvd+rw-mediainfo isoinfo xorriso udfinfo ;;
    sysfs-eject) echo eject blockdev genisoimage python3 ;;
    sysfs-blockdev) echo blockdev genisoimage ;;
    sysfs-lsblk) echo lsblk genisoimage ;;
  esac
}

if [ -z "$logs" ]; then
  logs=$BUILD/vdrive_sg-referees
  rm -rf "$logs"
fi
mkdir -p "$logs"
for bin in "$BUILD/vdrive/sg/vdrive-sgd" "$BUILD/vdrive/sg/libvdrive-sg.so" "$BUILD/vdrive/vdrive"; do
  [ -e "$bin" ] || { echo "SKIP all: $bin not built"; exit 0; }
done

# Runs one referee in its own folder and prints its line; status 1 for a failure not known.
run_one() {
  local name=$1 missing p fn rc reason
  WORK=$logs/$name
  rm -rf "$WORK"
  mkdir -p "$WORK"
  missing=
  for p in $(needs "$name"); do command -v "$p" >/dev/null || missing="$missing $p"; done
  if [ -n "$missing" ]; then
    echo "SKIP $name (not installed:$missing)"
    return 0
  fi
  fn=$(function_of "$name")
  SG_STATE=
  (cd "$WORK" && "$fn")
  rc=$?
  stop_daemon
  [ -n "${SG_STATE:-}" ] || [ ! -f "$WORK/state/pid" ] || "$ROOT/scripts/vdrive-sg.sh" stop "$WORK/state"
  if [ $rc -eq 2 ]; then
    echo "SKIP $name ($(cat "$WORK/skip-reason" 2>/dev/null))"
    return 0
  fi
  reason=
  if [ $rc -ne 0 ]; then
    reason=$(cat "$WORK/fail-reason" 2>/dev/null || echo "exit $rc")
  elif [ -f "$WORK/faults" ]; then
    reason=$(paste -sd ';' "$WORK/faults")
  fi
  if [ -z "$reason" ]; then
    if [ -n "${KNOWN[$name]:-}" ]; then
      echo "PASS $name (listed as known: no longer seen, drop it from KNOWN)"
    else
      echo "PASS $name"
    fi
  elif [ -n "${KNOWN[$name]:-}" ]; then
    echo "FAIL (known: ${KNOWN[$name]}) $name: $reason"
  else
    echo "FAIL $name: $reason (log: $WORK/referee.log)"
    return 1
  fi
}

# Each referee has its own discs, daemon and socket, so several can run at once: much of a
# referee's time is the tools' and the drive model's waiting. Lines come out in list order.
unknown_failures=0
if [ "$jobs" -le 1 ]; then
  for name in "${REFEREES[@]}"; do
    run_one "$name" || unknown_failures=$((unknown_failures + 1))
  done
else
  results=$logs/.results
  rm -rf "$results"
  mkdir -p "$results"
  running=0
  for name in "${REFEREES[@]}"; do
    if [ $running -ge "$jobs" ]; then
      wait -n
      running=$((running - 1))
    fi
    (run_one "$name" >"$results/$name" 2>"$results/$name.err"; echo $? >"$results/$name.rc") &
    running=$((running + 1))
  done
  wait
  for name in "${REFEREES[@]}"; do
    cat "$results/$name" "$results/$name.err" 2>/dev/null
    [ "$(cat "$results/$name.rc" 2>/dev/null)" = 0 ] || unknown_failures=$((unknown_failures + 1))
  done
  rm -rf "$results"
fi
[ $unknown_failures -eq 0 ]
