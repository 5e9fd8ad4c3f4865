#!/usr/bin/env bash
# How long a small recording takes from start to end, `rvkit record` onto an in-process
# vdrive recorder beside the burning tools through the vdrive SG device shim, in one run:
#   DVD+R: rvkit record  against  growisofs -Z (genisoimage behind it)
#   CD-R:  rvkit record  against  genisoimage, then wodim -tao -multi (gracetime=2)
# Each on a fresh blank disc of the same kind, the same tree, the median of several
# runs; prints a table of seconds and the ratio rvkit / peer. The time of a small
# recording is almost all waiting after the data (flush, closing), so this shows what
# those waits cost on a recorder that has nothing to settle.
#
#   bench/record/settle-compare.sh [--size MB] [--runs N] [--build DIR] [--scratch DIR]
#                                  [--out FILE]
#
#   --size MB      the tree's size (default 5)
#   --runs N       runs per measurement, the median is kept (default 3)
#   --build DIR    the build holding rvkit, vdrive and the shim (default build/linux;
#                  build it first: cmake --preset linux && cmake --build --preset linux)
#   --scratch DIR  where the tree and the discs go (default /tmp); deleted at the end
#   --out FILE     the results table (default build/bench-record/settle.md)
#
# Tool output goes to build/bench-record/logs-settle.
# Not a timed test: ./test.sh runs it once at 1 run per measurement to keep it working.
set -uo pipefail

SIZE_MB=5
RUNS=3
BUILD_DIR=$(cd "$(dirname "$0")/../.." && pwd)/build/linux
SCRATCH=/tmp
RESULTS=
while [ $# -gt 0 ]; do
    case $1 in
        --size) SIZE_MB=${2:?}; shift ;;
        --runs) RUNS=${2:?}; shift ;;
        --build) BUILD_DIR=${2:?}; shift ;;
        --scratch) SCRATCH=${2:?}; shift ;;
        --out) RESULTS=${2:?}; shift ;;
        -h|--help) sed -n '2,21p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "unknown option: $1 (see --help)" >&2; exit 2 ;;
    esac
    shift
done
[[ $SIZE_MB =~ ^[1-9][0-9]*$ ]] || { echo "--size: a positive number (MB)" >&2; exit 2; }
[[ $RUNS =~ ^[1-9][0-9]*$ ]] || { echo "--runs: a positive number" >&2; exit 2; }

# Paths given are the caller's; the script works from the checkout.
from_caller() { case $1 in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
BUILD_DIR=$(from_caller "$BUILD_DIR")
SCRATCH=$(from_caller "$SCRATCH")
[ -z "$RESULTS" ] || RESULTS=$(from_caller "$RESULTS")
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
cd "$ROOT" || exit 1
BUILD_DIR=$(cd "$BUILD_DIR" 2>/dev/null && pwd) || { echo "settle-compare: no build in $BUILD_DIR" >&2; exit 1; }
RVKIT=$BUILD_DIR/tools/rvkit
VDRIVE=$BUILD_DIR/vdrive/vdrive
SG=$ROOT/scripts/vdrive-sg.sh
OUT=build/bench-record
LOGS=$OUT/logs-settle
RESULTS=${RESULTS:-$OUT/settle.md}
mkdir -p "$LOGS" "$(dirname "$RESULTS")"
say() { printf '%s\n' "$*" >&2; }
fail() { say "settle-compare: $*"; exit 1; }

for tool in growisofs genisoimage wodim isoinfo; do
    command -v $tool >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done
for bin in "$RVKIT" "$VDRIVE" "$BUILD_DIR/vdrive/sg/vdrive-sgd"; do
    [ -x "$bin" ] || fail "$bin is not built"
done

WORK=$(mktemp -d "$SCRATCH/rvkit-settle.XXXXXX") || fail "cannot make a folder in $SCRATCH"
STATE=$WORK/sg
cleanup() {
    "$SG" stop "$STATE" >/dev/null 2>&1
    rm -rf "$WORK"
}
trap cleanup EXIT

# The tree: a few files of seeded random bytes and some small ones, 8.3 names.
TREE=$WORK/TREE
mkdir -p "$TREE/DOCS"
head -c $((SIZE_MB * 1048576 * 3 / 4)) /dev/urandom >"$TREE/LARGE.BIN"
head -c $((SIZE_MB * 1048576 / 4 - 20 * 4096)) /dev/urandom >"$TREE/DOCS/MEDIUM.BIN"
for i in $(seq 1 20); do head -c 4096 /dev/urandom >"$TREE/DOCS/S$i.TXT"; done
BYTES=$(find "$TREE" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# A fresh blank disc of KIND; its path.
new_disc() {
    local path=$WORK/$1-$2.vd
    rm -f "$path"
    "$VDRIVE" create "$path" --media "$1" >>"$LOGS/vdrive.log" 2>&1 || fail "vdrive create $1 failed"
    echo "$path"
}

# The first session of DISC must hold the tree: isoinfo lists LARGE.BIN in it.
check_disc() {
    "$VDRIVE" export "$1" "$WORK/check.iso" --session 1 >>"$LOGS/vdrive.log" 2>&1 &&
        isoinfo -i "$WORK/check.iso" -f 2>/dev/null | grep -q 'LARGE\.BIN' ||
        fail "$2: the recorded disc does not hold the tree (see $LOGS)"
    rm -f "$WORK/check.iso"
}

# rvkit onto the in-process recorder: the whole command, as a user runs it.
run_rvkit() {  # KIND KEY
    local disc t0 t1
    disc=$(new_disc "$1" rvkit)
    t0=$(now_ms)
    RVKIT_VDRIVES=$disc "$RVKIT" record D: --label SETTLE "$TREE" >"$LOGS/$2.log" 2>&1 ||
        fail "$2: rvkit record failed: $(tail -2 "$LOGS/$2.log")"
    t1=$(now_ms)
    check_disc "$disc" "$2"
    echo $((t1 - t0))
}

# A burning tool through the shim: the daemon serves a fresh disc as /dev/sr0 and is
# stopped (the disc flushed) before the disc is read; only the tool's run is timed.
run_shim() {  # KIND KEY COMMAND...
    local kind=$1 key=$2 disc t0 t1 rc
    shift 2
    disc=$(new_disc "$kind" shim)
    "$SG" start "$BUILD_DIR" "$STATE" --drive "/dev/sr0,/dev/sg0=$disc" >"$WORK/env.sh" 2>>"$LOGS/$key.log" ||
        fail "$key: the shim's daemon did not start (see $LOGS/$key.log)"
    t0=$(now_ms)
    (. "$WORK/env.sh" && "$@") </dev/null >>"$LOGS/$key.log" 2>&1
    rc=$?
    t1=$(now_ms)
    "$SG" stop "$STATE" >>"$LOGS/$key.log" 2>&1
    [ $rc = 0 ] || fail "$key: $1 failed with $rc: $(tail -2 "$LOGS/$key.log")"
    check_disc "$disc" "$key"
    echo $((t1 - t0))
}

growisofs_dvd() { growisofs -Z /dev/sr0 -R -J -V SETTLE "$TREE"; }
wodim_cd() {
    genisoimage -quiet -R -J -V SETTLE -o "$WORK/cd.iso" "$TREE" &&
        wodim dev=/dev/sr0 gracetime=2 -tao -multi -data "$WORK/cd.iso"
}

median() {
    sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%d\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

declare -A MS
measure() {  # KEY FUNCTION ARGS...
    local key=$1 i runs=()
    shift
    : >"$LOGS/$key.log"
    for i in $(seq 1 "$RUNS"); do runs+=("$("$@")") || exit 1; done
    MS[$key]=$(printf '%s\n' "${runs[@]}" | median)
    say "  $key: ${runs[*]} ms"
}

say "tree: $BYTES bytes; $RUNS run(s) each"
measure rvkit_dvd run_rvkit dvd+r rvkit_dvd
measure growisofs_dvd run_shim dvd+r growisofs_dvd growisofs_dvd
measure rvkit_cd run_rvkit cd-r rvkit_cd
measure wodim_cd run_shim cd-r wodim_cd wodim_cd

sec() { awk -v m="$1" 'BEGIN { printf "%.2f", m / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
{
    echo "# Small recording onto a virtual recorder, start to end"
    echo
    echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(uname -m), tree $BYTES bytes, median of $RUNS"
    echo
    echo "| Disc | rvkit record (in-process vdrive) | Peer through the SG shim | Peer | rvkit / peer |"
    echo "|---|---|---|---|---|"
    echo "| DVD+R | $(sec "${MS[rvkit_dvd]}") s | growisofs -Z | $(sec "${MS[growisofs_dvd]}") s | $(ratio "${MS[rvkit_dvd]}" "${MS[growisofs_dvd]}") |"
    echo "| CD-R | $(sec "${MS[rvkit_cd]}") s | genisoimage + wodim -tao | $(sec "${MS[wodim_cd]}") s | $(ratio "${MS[rvkit_cd]}" "${MS[wodim_cd]}") |"
    echo
    if [ "${MS[rvkit_dvd]}" -le $((2 * MS[growisofs_dvd])) ]; then
        echo "DVD+R: rvkit record takes at most twice as long as growisofs"
    else
        echo "DVD+R: rvkit record takes more than twice as long as growisofs"
    fi
} >"$RESULTS"
cat "$RESULTS"
