#!/usr/bin/env bash
# Measures the wizard beside its peers in one run, under Wine, in one prefix (Windows XP
# mode), on a private headless display:
#   1. adding a folder of many files to the real data page (brenk_wizard_bench add: the
#      folder dropped on the page, timed from the drop to the end of its counting) beside
#      a bare FindFirstFile/FindNextFile walk of the same tree (brenk_wizard_bench walk);
#      target: add <= 2x walk;
#   2. recording a tree through the whole wizard (brenk_wizard_bench record: welcome page,
#      data task, the tree dropped on the data page, Record, the recording page to the
#      finish page) beside `rvkit.exe record --eject` of the same tree (the wizard ejects
#      too), each onto a fresh DVD+R of the in-process virtual recorder (RVKIT_VDRIVES),
#      both timed as whole processes (engine start, drive scan, disc check, recording,
#      eject), the wizard's without the time a user spends on its pages (from the sheet's
#      creation to the press of Record) and on its finish page (from the finish page to
#      the sheet closed and the engine ended); target: wizard <= 1.2x rvkit.exe.
# The two sides alternate, several runs each; the medians, the ratios and the verdicts
# are printed and written to build/bench-wizard/results.md. Exits 1 when a target is
# missed (unless --no-targets) or a run fails: different counts from the two sides, a
# recording that fails, or the two discs' sessions of different sizes.
#
#   bench/wizard/wizard-bench.sh [--files N] [--size MB] [--runs N] [--scratch DIR]
#                                [--mingw DIR] [--linux DIR] [--no-targets] [--keep]
#
#   --files N      files in the tree that is added (default 100000), in folders of 1000,
#                  sizes 0 to 8 KB (sparse)
#   --size MB      the recorded tree's size (default 1024): files of 16 MB of random
#                  bytes and 1000 small ones
#   --runs N       runs per side and measurement, the median is kept (default 3)
#   --scratch DIR  where the trees and the disc files go (default /tmp); deleted at the
#                  end unless --keep (then the trees are reused by the next run)
#   --mingw DIR    the Windows build (default build/mingw: brenk_wizard_bench.exe and
#                  rvkit.exe); --linux DIR the native one (default build/linux: vdrive)
#   --no-targets   report the ratios without judging them (small sizes: ./test.sh)
set -uo pipefail

FILES=100000
SIZE_MB=1024
RUNS=3
SCRATCH=/tmp
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
MINGW=$ROOT/build/mingw
LINUX=$ROOT/build/linux
TARGETS=1
KEEP=0
while [ $# -gt 0 ]; do
    case $1 in
        --files) FILES=${2:?}; shift ;;
        --size) SIZE_MB=${2:?}; shift ;;
        --runs) RUNS=${2:?}; shift ;;
        --scratch) SCRATCH=${2:?}; shift ;;
        --mingw) MINGW=${2:?}; shift ;;
        --linux) LINUX=${2:?}; shift ;;
        --no-targets) TARGETS=0 ;;
        --keep) KEEP=1 ;;
        -h|--help) sed -n '2,33p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "unknown option: $1 (see --help)" >&2; exit 2 ;;
    esac
    shift
done
[[ $FILES =~ ^[1-9][0-9]*$ ]] || { echo "--files: a positive number" >&2; exit 2; }
[[ $SIZE_MB =~ ^[0-9]+$ ]] && [ "$SIZE_MB" -ge 8 ] || { echo "--size: at least 8 (MB)" >&2; exit 2; }
[[ $RUNS =~ ^[1-9][0-9]*$ ]] || { echo "--runs: a positive number" >&2; exit 2; }

say() { printf '%s\n' "$*" >&2; }
fail() { say "wizard-bench: $*"; exit 1; }

mkdir -p "$SCRATCH" && SCRATCH=$(cd "$SCRATCH" && pwd) || fail "cannot use $SCRATCH"
MINGW=$(cd "$MINGW" 2>/dev/null && pwd) || fail "no Windows build (cmake --preset mingw)"
LINUX=$(cd "$LINUX" 2>/dev/null && pwd) || fail "no native build (cmake --preset linux)"
BENCH_EXE=$MINGW/app/brenk_wizard_bench.exe
RVKIT_EXE=$MINGW/tools/rvkit.exe
VDRIVE=$LINUX/vdrive/vdrive
for f in "$BENCH_EXE" "$RVKIT_EXE" "$VDRIVE"; do [ -f "$f" ] || fail "$f is not built"; done
PY=/usr/bin/python3
[ -x $PY ] || PY=python3

OUT=$ROOT/build/bench-wizard
mkdir -p "$OUT/logs"
LOGS=$OUT/logs
RESULTS=$OUT/results.md
WORK=$SCRATCH/brenk-wizard-bench
ADD_TREE=$WORK/files-$FILES
REC_TREE=$WORK/data-${SIZE_MB}MB
DISC=$WORK/bench.vd

cleanup() {
    rm -f "$DISC"
    if [ $KEEP = 0 ]; then
        rm -rf "$ADD_TREE" "$REC_TREE" "$ADD_TREE.complete" "$REC_TREE.complete"
        rmdir "$WORK" 2>/dev/null
    fi
}
before_display_stops='wineserver -w 2>/dev/null; cleanup'
. "$ROOT/scripts/private-display.sh"
private_display wizard-bench 1024x768

export WINEPREFIX=$MINGW/wine-prefix-bench-winxp WINEDEBUG=-all WINEARCH=win64
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    say "making the Wine prefix $WINEPREFIX (Windows XP mode)"
    mkdir -p "$WINEPREFIX"
    DISPLAY= wineboot -i >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine' /v Version /d winxp /f >/dev/null 2>&1
    wineserver -w
fi

winpath() { echo "Z:${1//\//\\}"; }

# The trees, made once per size (kept with --keep).
mkdir -p "$WORK" || fail "cannot make $WORK"
# make_tree TREE ARG WHAT ROLE: TREE made by the Python program on stdin (given TREE and
# ARG) unless a run before completed it; WHAT and ROLE name the tree in the messages.
make_tree() {
    local tree=$1 arg=$2 what=$3 role=$4
    [ -f "$tree.complete" ] && return 0
    say "making $what in $tree"
    rm -rf "$tree"
    $PY - "$tree" "$arg" || fail "cannot make the tree $role"
    touch "$tree.complete"
}
make_tree "$ADD_TREE" "$FILES" "$FILES files" "to add" <<'EOF'
import os, random, sys
root, n = sys.argv[1], int(sys.argv[2])
random.seed(7)
for i in range(n):
    folder = os.path.join(root, "d%03d" % (i // 1000))
    if i % 1000 == 0:
        os.makedirs(folder)
    with open(os.path.join(folder, "f%06d.dat" % i), "wb") as f:
        f.truncate(random.randint(0, 8192))
EOF
make_tree "$REC_TREE" "$SIZE_MB" "$SIZE_MB MB" "to record" <<'EOF'
import os, random, sys
root, mb = sys.argv[1], int(sys.argv[2])
random.seed(11)
os.makedirs(os.path.join(root, "big"))
os.makedirs(os.path.join(root, "small"))
left = mb * 1048576 - 1000 * 4096
i = 0
with open("/dev/urandom", "rb") as rnd:
    while left > 0:
        n = min(left, 16 * 1048576)
        with open(os.path.join(root, "big", "part%03d.bin" % i), "wb") as f:
            f.write(rnd.read(n))
        left -= n
        i += 1
    for j in range(1000):
        with open(os.path.join(root, "small", "note%04d.txt" % j), "wb") as f:
            f.write(rnd.read(random.randint(0, 8192)))
EOF

cd "$MINGW/app" || exit 1
ms_now() { date +%s%N; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "inf" }'; }

# --- 1. Adding a folder --------------------------------------------------------------
ADD_WIN=$(winpath "$ADD_TREE")
# The first walk fills the caches for both sides.
wine "$BENCH_EXE" walk "$ADD_WIN" >"$LOGS/walk-warm.log" 2>&1 || fail "the walk failed: $(tail -n 1 "$LOGS/walk-warm.log")"
walks=() adds=()
for r in $(seq "$RUNS"); do
    wine "$BENCH_EXE" walk "$ADD_WIN" >"$LOGS/walk-$r.log" 2>&1 ||
        fail "walk run $r failed: $(tail -n 1 "$LOGS/walk-$r.log")"
    wine "$BENCH_EXE" add "$ADD_WIN" >"$LOGS/add-$r.log" 2>&1 ||
        fail "add run $r failed: $(tail -n 1 "$LOGS/add-$r.log")"
    walk_line=$(grep -a '^walk ' "$LOGS/walk-$r.log") add_line=$(grep -a '^add ' "$LOGS/add-$r.log")
    [ "${walk_line#* * }" = "${add_line#* * }" ] ||
        fail "the data page counted otherwise than the walk: '$add_line' against '$walk_line'"
    walks+=("$(echo "$walk_line" | awk '{ print $2 }')")
    adds+=("$(echo "$add_line" | awk '{ print $2 }')")
    say "run $r: walk ${walks[-1]} ms, add ${adds[-1]} ms (${add_line#* * })"
done
walk_ms=$(median "${walks[@]}")
add_ms=$(median "${adds[@]}")
add_ratio=$(ratio "$add_ms" "$walk_ms")

# --- 2. Recording --------------------------------------------------------------------
REC_WIN=$(winpath "$REC_TREE")
# The tree's pages in the cache before either side reads it.
cat "$REC_TREE"/big/* "$REC_TREE"/small/* >/dev/null
export RVKIT_VDRIVES
RVKIT_VDRIVES=$(winpath "$DISC")
# record_once NAME LOG COMMAND...: the command on a fresh DVD+R; prints its seconds and
# the size of the session it recorded.
record_once() {
    local name=$1 log=$2
    shift 2
    rm -f "$DISC"
    "$VDRIVE" create "$DISC" --media dvd+r >/dev/null || fail "vdrive create"
    local start end
    start=$(ms_now)
    "$@" </dev/null >"$log" 2>&1 || fail "$name failed: $(tail -n 2 "$log" | tr '\n' ' ')"
    end=$(ms_now)
    wineserver -w
    local blocks
    blocks=$("$VDRIVE" info "$DISC" | sed -nE 's/^session 1: +closed, blocks 0-([0-9]+).*/\1/p')
    [ -n "$blocks" ] || fail "$name left no closed session on the disc"
    echo "$(( (end - start) / 1000000 )) $blocks"
}
rvkits=() wizards=()
for r in $(seq "$RUNS"); do
    read -r rv_ms rv_blocks < <(record_once "rvkit.exe record" "$LOGS/rvkit-$r.log" \
        wine "$RVKIT_EXE" record D: --eject "$REC_WIN")
    [ -n "${rv_ms:-}" ] || exit 1
    read -r wz_ms wz_blocks < <(record_once "the wizard" "$LOGS/wizard-$r.log" \
        wine "$BENCH_EXE" record D: "$REC_WIN")
    [ -n "${wz_ms:-}" ] || exit 1
    [ "$rv_blocks" = "$wz_blocks" ] ||
        fail "the sessions differ: rvkit.exe $rv_blocks blocks, the wizard $wz_blocks"
    pages_ms=$(sed -nE 's/^pages ([0-9]+).*/\1/p' "$LOGS/wizard-$r.log")
    [ -n "$pages_ms" ] || fail "the wizard did not say how long its pages took"
    closing_ms=$(sed -nE 's/^closing ([0-9]+).*/\1/p' "$LOGS/wizard-$r.log")
    [ -n "$closing_ms" ] || fail "the wizard did not say how long its closing took"
    wz_ms=$((wz_ms - pages_ms - closing_ms))
    rvkits+=("$rv_ms") wizards+=("$wz_ms")
    say "run $r: rvkit.exe ${rv_ms} ms, wizard ${wz_ms} ms (not counted: ${pages_ms} ms on its" \
        "pages, ${closing_ms} ms closing; $(grep -a '^finish page' "$LOGS/wizard-$r.log"))," \
        "$wz_blocks blocks"
done
rvkit_ms=$(median "${rvkits[@]}")
wizard_ms=$(median "${wizards[@]}")
rec_ratio=$(ratio "$wizard_ms" "$rvkit_ms")

verdict() {
    if [ $TARGETS = 0 ]; then echo "not judged"; return; fi
    awk -v r="$1" -v t="$2" 'BEGIN { print (r <= t) ? "met" : "MISSED" }'
}
add_verdict=$(verdict "$add_ratio" 2)
rec_verdict=$(verdict "$rec_ratio" 1.2)
{
    echo "| measurement | wizard (median ms) | peer (median ms) | ratio | target |"
    echo "|---|---|---|---|---|"
    echo "| add a folder of $FILES files to the data page / FindFirstFile walk | $add_ms | $walk_ms | $add_ratio | <= 2: $add_verdict |"
    echo "| record $SIZE_MB MB through the wizard / rvkit.exe record, DVD+R | $wizard_ms | $rvkit_ms | $rec_ratio | <= 1.2: $rec_verdict |"
    echo
    echo "$RUNS runs per side, alternating; Wine $(wine --version 2>/dev/null), Windows XP mode, in-process virtual recorder."
} | tee "$RESULTS"
[ "$add_verdict" != MISSED ] && [ "$rec_verdict" != MISSED ]
