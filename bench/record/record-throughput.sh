#!/usr/bin/env bash
# Measures the recording pipeline's throughput in one run: `cat` of a tree's files to
# /dev/null (what the machine can read: the limit), `rvkit image` of the tree into an
# image file, and `rvkit record` of the tree onto a zero-latency vdrive DVD-R whose disc
# file lies on the same filesystem as the tree. Wall time, MB/s, peak RSS and the ratio
# to cat, the median of several runs; the image and the recorded session are read back
# by isoinfo and xorriso (file count, checksums of a sample of files).
#
#   bench/record/record-throughput.sh [--size MB] [--runs N] [--cache warm|cold|both]
#                                     [--scratch DIR] [--keep] [--no-build]
#
#   --size MB      the tree's size (default 4096); trees of 2 GB or more are made of parts
#                  of about 1 GB, and the first part is measured on its own as well, so
#                  that the peak memory of two sizes can be compared
#   --runs N       runs per measurement, the median is kept (default 3)
#   --cache C      page-cache state of the tree at the start of every run (default both):
#                  warm = the tree was read once just before; cold = the tree's pages
#                  were dropped (posix_fadvise DONTNEED per file, after sync)
#   --scratch DIR  where the tree, the disc file and the image go (default /tmp); all of
#                  it is deleted at the end unless --keep
#   --keep         keep the tree (it is reused by the next run of the same size)
#   --no-build     use the binaries as they are (default: build them, Release, in
#                  build/bench)
#
# Environment: RVKIT and VDRIVE (the binaries; default build/bench/tools/rvkit and
# build/bench/vdrive/vdrive). Results: build/bench-record/results.md for the default
# size, build/bench-record/results-<MB>MB.md otherwise; tool output in
# build/bench-record/logs. This script is not part of ./test.sh (a run of a few MB is).
set -uo pipefail

SIZE_MB=4096
RUNS=3
CACHE=both
SCRATCH=/tmp
KEEP=0
BUILD=1
while [ $# -gt 0 ]; do
    case $1 in
        --size) SIZE_MB=${2:?}; shift ;;
        --runs) RUNS=${2:?}; shift ;;
        --cache) CACHE=${2:?}; shift ;;
        --scratch) SCRATCH=${2:?}; shift ;;
        --keep) KEEP=1 ;;
        --no-build) BUILD=0 ;;
        -h|--help) sed -n '2,28p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "unknown option: $1 (see --help)" >&2; exit 2 ;;
    esac
    shift
done
case $CACHE in warm) STATES=(warm) ;; cold) STATES=(cold) ;; both) STATES=(warm cold) ;;
    *) echo "--cache takes warm, cold or both" >&2; exit 2 ;; esac
[[ $SIZE_MB =~ ^[0-9]+$ ]] && [ "$SIZE_MB" -ge 4 ] || { echo "--size: at least 4 (MB)" >&2; exit 2; }
[[ $RUNS =~ ^[1-9][0-9]*$ ]] || { echo "--runs: a positive number" >&2; exit 2; }

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
cd "$ROOT" || exit 1
BENCH=build/bench-record
mkdir -p "$BENCH/logs"
LOGS=$BENCH/logs
if [ "$SIZE_MB" = 4096 ]; then RESULTS=$BENCH/results.md; else RESULTS=$BENCH/results-${SIZE_MB}MB.md; fi
RVKIT_GIVEN=${RVKIT:+1}
RVKIT=${RVKIT:-build/bench/tools/rvkit}
VDRIVE=${VDRIVE:-build/bench/vdrive/vdrive}
PY=/usr/bin/python3
[ -x $PY ] || PY=python3
WORK=$SCRATCH/rvkit-bench-record
# The folder's own name is a valid 8.3 name too: it is the image's top folder.
TREE_HOME=$WORK/${SIZE_MB}MB
TREE=$TREE_HOME/TREE
TMP=$WORK/run.$$
say() { printf '%s\n' "$*" >&2; }
fail() { say "record-throughput: $*"; exit 1; }

cleanup() {
    rm -rf "$TMP"
    rm -f "$WORK/bench.iso" "$WORK/bench.vd"
    if [ $KEEP = 0 ]; then rm -rf "$TREE_HOME"; rmdir "$WORK" 2>/dev/null; fi
}
trap cleanup EXIT
mkdir -p "$TMP" || fail "cannot make $TMP"

for tool in xorriso isoinfo /usr/bin/time md5sum; do
    command -v $tool >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done
if [ $BUILD = 1 ] && [ -z "$RVKIT_GIVEN" ]; then
    say "building rvkit and vdrive (Release) in build/bench"
    { cmake --preset linux -B build/bench -DCMAKE_BUILD_TYPE=Release &&
      cmake --build build/bench -j 4 --target rvkit_cli vdrive_cli; } >"$LOGS/build.log" 2>&1 ||
        fail "the build failed (see $LOGS/build.log)"
fi
[ -x "$RVKIT" ] || fail "$RVKIT is missing"
[ -x "$VDRIVE" ] || fail "$VDRIVE is missing"
[[ $("$RVKIT" record 2>&1) == *--times* ]] || fail "$RVKIT record has no --times option"

# --- the tree ----------------------------------------------------------------------------
# Parts PART1..PARTn of about 1 GB (one part below 2 GB). Each: two large files (40%),
# medium files of up to 4 MB in 4 folders (45%), small files of 4-64 KB in 8 folders
# (15%). Contents are slices of a seeded random pool. Names are valid ISO 9660 8.3 names,
# so that the image's names are the tree's.
make_tree() {
    $PY - "$1" "$SIZE_MB" <<'PY'
import os, random, sys
root, size_mb = sys.argv[1], int(sys.argv[2])
parts = 1 if size_mb < 2048 else round(size_mb / 1024)
rnd = random.Random(20261222)
pool = rnd.randbytes(64 << 20)
MB = 1 << 20

def put(path, size):
    with open(path, 'wb') as f:
        left = size
        while left:
            n = min(left, len(pool) // 2)
            at = rnd.randrange(0, len(pool) - n + 1)
            f.write(pool[at:at + n])
            left -= n

for p in range(1, parts + 1):
    budget = size_mb * MB // parts
    part = os.path.join(root, 'PART%d' % p)
    os.makedirs(part)
    large = budget * 40 // 100
    for i in (1, 2):
        put(os.path.join(part, 'LARGE%02d.BIN' % i), large // 2)
    medium_size = max(64 << 10, min(4 * MB, budget // 100))
    medium_total = budget * 45 // 100
    n = 0
    while medium_total >= medium_size:
        d = os.path.join(part, 'MEDIUM%d' % (n % 4 + 1))
        os.makedirs(d, exist_ok=True)
        size = rnd.randint(medium_size // 2, medium_size)
        put(os.path.join(d, 'M%05d.DAT' % n), size)
        medium_total -= size
        n += 1
    small_total = budget - large - (budget * 45 // 100 - medium_total)
    n = 0
    while small_total > 0:
        d = os.path.join(part, 'SMALL%d' % (n % 8 + 1))
        os.makedirs(d, exist_ok=True)
        size = min(small_total, rnd.randint(4 << 10, 64 << 10))
        put(os.path.join(d, 'S%05d.TXT' % n), size)
        small_total -= size
        n += 1
PY
}
stamp=$TREE_HOME/done
if [ ! -d "$TREE" ] || [ ! -f "$stamp" ]; then
    say "making a tree of $SIZE_MB MB in $TREE"
    rm -rf "$TREE_HOME"
    mkdir -p "$TREE_HOME" && make_tree "$TREE_HOME/part" && mv "$TREE_HOME/part" "$TREE" ||
        fail "could not make the tree"
    touch "$stamp"
fi

# Sources measured: the whole tree, and the first part alone when there are several.
SOURCES=("$TREE")
[ -d "$TREE/PART2" ] && SOURCES=("$TREE/PART1" "$TREE")
declare -A FILES BYTES LABEL
for src in "${SOURCES[@]}"; do
    FILES[$src]=$(find "$src" -type f | wc -l)
    BYTES[$src]=$(find "$src" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
    LABEL[$src]="$(awk -v b="${BYTES[$src]}" 'BEGIN { printf "%.0f", b / 1048576 }') MB, ${FILES[$src]} files"
done

# --- cache states ------------------------------------------------------------------------
prepare_cache() {  # STATE SOURCE
    sync
    if [ "$1" = warm ]; then
        find "$2" -type f -print0 | sort -z | xargs -0 cat >/dev/null
    else
        find "$2" -type f -print0 | $PY -c '
import os, sys
for p in sys.stdin.buffer.read().split(b"\0"):
    if p:
        fd = os.open(p, os.O_RDONLY)
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        os.close(fd)'
    fi
}

# --- measurement -------------------------------------------------------------------------
# run_once KEY COMMAND...: one timed run; appends "ms rss_kb" to $TMP/KEY.runs and keeps
# the command's output in $LOGS/KEY.log.
run_once() {
    local key=$1 t0 t1 rc
    shift
    t0=$(date +%s%N)
    /usr/bin/time -f 'rss %M' -o "$TMP/rss" "$@" >"$LOGS/$key.log" 2>&1
    rc=$?
    t1=$(date +%s%N)
    if [ $rc -ne 0 ]; then
        NOTE[$key]="exit $rc: $(grep -v '^rss ' "$LOGS/$key.log" | tail -2 | tr '\n' ' ' | cut -c1-200)"
        return 1
    fi
    echo "$(( (t1 - t0) / 1000000 )) $(awk '/^rss /{ print $2 }' "$TMP/rss" | tail -1)" >>"$TMP/$key.runs"
}

median() {  # the median of numbers, one a line
    sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print ""; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%d\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

spread() {  # "min-max" seconds of numbers (ms), one a line
    sort -n | awk 'NR == 1 { lo = $1 } { hi = $1 } END { if (NR) printf "%.2f-%.2f\n", lo / 1000, hi / 1000 }'
}

declare -A MS RSS NOTE CHECK DATA_MS FLUSH_MS SPREAD
# Phase times printed by `rvkit record --times`: preparing + writing (every sector sent to
# the drive), and flushing.
record_phases() {  # KEY: appends "data_ms flush_ms" of the last run
    awk '/^times:/ {  # times: NAME SECONDS s, NAME SECONDS s, ...
        for (i = 2; i < NF; i += 3) t[$i] = $(i + 1)
        printf "%d %d\n", (t["preparing"] + t["writing"]) * 1000, t["flushing"] * 1000 }' \
        "$LOGS/$1.log" >>"$TMP/$1.phases"
}

measure() {  # STATE SOURCE
    local state=$1 src=$2 id r key img disc drive
    id=$(basename "$src")
    img=$WORK/bench.iso
    disc=$WORK/bench.vd
    for ((r = 1; r <= RUNS; r++)); do
        key=$state.$id.cat
        prepare_cache "$state" "$src"
        run_once "$key" bash -c 'find "$1" -type f -print0 | sort -z | xargs -0 cat >/dev/null' _ "$src"

        # The same bytes written into one file beside the tree: what writing them costs.
        key=$state.$id.catfile
        prepare_cache "$state" "$src"
        run_once "$key" bash -c 'find "$1" -type f -print0 | sort -z | xargs -0 cat >"$2"' _ "$src" "$img"
        rm -f "$img"

        key=$state.$id.image
        rm -f "$img"
        prepare_cache "$state" "$src"
        run_once "$key" "$RVKIT" image "$img" --dvd --label BENCH "$src"
        if [ "$r" = "$RUNS" ] && [ -z "${NOTE[$key]:-}" ]; then CHECK[$key]=$(check_image "$img" "$src"); fi
        rm -f "$img"

        key=$state.$id.record
        rm -f "$disc"
        "$VDRIVE" create "$disc" --media dvd-r >"$LOGS/vdrive-create.log" 2>&1 ||
            { NOTE[$key]="vdrive create failed: $(head -1 "$LOGS/vdrive-create.log")"; continue; }
        drive=$(RVKIT_VDRIVES="$disc" "$RVKIT" scan 2>/dev/null | awk 'NR == 1 { print $1 }')
        prepare_cache "$state" "$src"
        if run_once "$key" env RVKIT_VDRIVES="$disc" "$RVKIT" record "$drive" --close --times --label BENCH "$src"; then
            record_phases "$key"
            if [ "$r" = "$RUNS" ]; then
                if "$VDRIVE" export "$disc" "$img" --session 1 >"$LOGS/vdrive-export.log" 2>&1; then
                    CHECK[$key]=$(check_image "$img" "$src")
                else
                    CHECK[$key]="vdrive export failed: $(head -1 "$LOGS/vdrive-export.log")"
                fi
                rm -f "$img"
            fi
        fi
        rm -f "$disc"
    done
    for key in $state.$id.cat $state.$id.catfile $state.$id.image $state.$id.record; do
        [ -f "$TMP/$key.runs" ] || continue
        MS[$key]=$(awk '{ print $1 }' "$TMP/$key.runs" | median)
        SPREAD[$key]=$(awk '{ print $1 }' "$TMP/$key.runs" | spread)
        RSS[$key]=$(awk '{ print $2 }' "$TMP/$key.runs" | sort -n | tail -1)
    done
    key=$state.$id.record
    if [ -f "$TMP/$key.phases" ]; then
        DATA_MS[$key]=$(awk '{ print $1 }' "$TMP/$key.phases" | median)
        SPREAD[$key.data]=$(awk '{ print $1 }' "$TMP/$key.phases" | spread)
        FLUSH_MS[$key]=$(awk '{ print $2 }' "$TMP/$key.phases" | median)
    fi
}

# check_image IMAGE SOURCE: isoinfo reads the volume, xorriso counts the files, and a
# sample (both large files of each part and every 97th other file) is extracted by
# xorriso and compared by MD5 with its source. Prints "ok (...)" or what is wrong.
check_image() {
    local img=$1 src=$2 base want n problems=() sampled=0 rel iso
    base=$(basename "$src")
    want=${FILES[$src]}
    isoinfo -d -i "$img" >"$TMP/info" 2>&1 || problems+=("isoinfo cannot read it")
    grep -q '^Logical block size is: 2048' "$TMP/info" || problems+=("isoinfo: no 2048-byte blocks")
    n=$(xorriso -indev "stdio:$img" -find / -type f 2>/dev/null | sort -u | wc -l)
    [ "$n" = "$want" ] || problems+=("xorriso finds $n of $want files")
    while IFS= read -r rel; do
        iso=/$base/$rel
        rm -f "$TMP/x"
        if ! xorriso -osirrox on -indev "stdio:$img" -extract "$iso" "$TMP/x" >/dev/null 2>&1; then
            problems+=("xorriso cannot extract $iso")
        elif [ "$(md5sum <"$TMP/x")" != "$(md5sum <"$src/$rel")" ]; then
            problems+=("$iso differs from its source")
        fi
        sampled=$((sampled + 1))
    done < <(cd "$src" && find . -type f | sed 's|^\./||' | sort |
             awk '/LARGE/ || NR % 97 == 1')
    rm -f "$TMP/x"
    if [ ${#problems[@]} -eq 0 ]; then
        echo "ok ($n files, $sampled checksums)"
    else
        local IFS=';'
        echo "FAILED: ${problems[*]}"
    fi
}

started=$(date -u '+%Y-%m-%d %H:%M UTC')
for state in "${STATES[@]}"; do
    for src in "${SOURCES[@]}"; do
        say "$state cache, $(basename "$src") (${LABEL[$src]}): $RUNS runs"
        measure "$state" "$src"
    done
done

# Every run's figures (ms and peak RSS KB; phases: data ms and flushing ms), for the spread.
for f in "$TMP"/*.runs "$TMP"/*.phases; do
    [ -f "$f" ] && echo "$(basename "$f"): $(tr '\n' ' ' <"$f")"
done >"$LOGS/runs-${SIZE_MB}MB.txt"

# --- report ------------------------------------------------------------------------------
sec() { [ -n "${1:-}" ] && awk -v m="$1" 'BEGIN { printf "%.2f", m / 1000 }' || echo "-"; }
mbs() { [ -n "${2:-}" ] && [ "$2" -gt 0 ] && awk -v b="$1" -v m="$2" 'BEGIN { printf "%.0f", b / 1048576 / (m / 1000) }' || echo "-"; }
ratio() { [ -n "${1:-}" ] && [ -n "${2:-}" ] && [ "$2" -gt 0 ] && awk -v c="$1" -v m="$2" 'BEGIN { printf "%.2f", c / m }' || echo "-"; }
rss() { [ -n "${1:-}" ] && awk -v k="$1" 'BEGIN { printf "%.0f", k / 1024 }' || echo "-"; }

# row NAME MS RSS_KB SPREAD: one line of the table, inside report's loop (state, src, c =
# cat's time, f = the time of cat > file).
row() {
    echo "| $state | ${LABEL[$src]} | $1 | $(sec "$2") | ${4:--} | $(mbs "${BYTES[$src]}" "$2") | $(ratio "$c" "$2") | $(rss "$3") | $(ratio "$f" "$2") |"
}

report() {
    local state src id k c f line
    echo "# Recording throughput ($([ "$SIZE_MB" = 4096 ] && echo "full run" || echo "$SIZE_MB MB run"))"
    echo
    echo "Started $started on $(nproc) x $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'),"
    echo "$(free -g | awk '/^Mem:/{ print $2 }') GB memory; tree, disc file and image on $(df -T "$WORK" | awk 'NR == 2 { print $2 }') ($WORK)."
    echo "Engine $(git rev-parse --short HEAD 2>/dev/null)$(git diff --quiet HEAD -- engine tools vdrive 2>/dev/null || echo ' with uncommitted changes')${RVKIT_GIVEN:+ ($RVKIT)}."
    echo "Median of $RUNS runs (the range shows how much the runs differ: the machine is shared);"
    echo "MB = 2^20 bytes of file data; ratio = cat's time / the contestant's"
    echo "(its rate as a share of cat's; the goal is 0.80 or more). Peak RSS: the largest of the runs."
    echo
    echo "- cat: \`find SRC -type f -print0 | sort -z | xargs -0 cat >/dev/null\` (sorted: near the"
    echo "  order in which the image takes the files)"
    echo "- cat > file: the same, into one file beside the tree (what writing the bytes costs; the"
    echo "  last column compares with it)"
    echo "- image: \`rvkit image OUT.iso --dvd SRC\` (the image file on the same filesystem)"
    echo "- record: \`rvkit record --close\` onto a blank zero-latency vdrive DVD-R (disc at once) through the"
    echo "  in-process helper driver (RVKIT_VDRIVES), the disc file beside the tree. \"record, data\" is"
    echo "  the time until every sector was sent to the drive (phases preparing and writing, by"
    echo "  \`rvkit record --times\`); \"record, whole\" is the command's wall time, which adds the flush:"
    echo "  SYNCHRONIZE CACHE (the disc file is synced to disk) and the engine's wait until ready after"
    echo "  it, a fixed 4 s before the first test and 5 s after the drive is ready, as for a real drive."
    echo "- cache: warm = the source was read once just before each run; cold = its pages were"
    echo "  dropped (sync, then posix_fadvise DONTNEED per file) before each run. Every contestant"
    echo "  starts in the same state."
    echo
    echo "| Cache | Source | Contestant | s | runs' range s | MB/s | ratio to cat | peak RSS MB | ratio to cat > file |"
    echo "|---|---|---|---:|---:|---:|---:|---:|---:|"
    for state in "${STATES[@]}"; do
        for src in "${SOURCES[@]}"; do
            id=$(basename "$src")
            k=$state.$id
            c=${MS[$k.cat]:-}
            f=${MS[$k.catfile]:-}
            row cat "$c" "${RSS[$k.cat]:-}" "${SPREAD[$k.cat]:-}"
            row "cat > file" "$f" "${RSS[$k.catfile]:-}" "${SPREAD[$k.catfile]:-}"
            row image "${MS[$k.image]:-}" "${RSS[$k.image]:-}" "${SPREAD[$k.image]:-}"
            row "record, data" "${DATA_MS[$k.record]:-}" "${RSS[$k.record]:-}" "${SPREAD[$k.record.data]:-}"
            row "record, whole" "${MS[$k.record]:-}" "${RSS[$k.record]:-}" "${SPREAD[$k.record]:-}"
        done
    done
    echo
    echo "Flushing phase of the recording (median; SYNCHRONIZE CACHE and the fixed 9 s of waiting):"
    for state in "${STATES[@]}"; do
        for src in "${SOURCES[@]}"; do
            echo "- $state, ${LABEL[$src]}: $(sec "${FLUSH_MS[$state.$(basename "$src").record]:-}") s"
        done
    done
    echo
    echo "Read back (last run of each): the image, and the recorded session exported by"
    echo "\`vdrive export --session 1\`; isoinfo -d, xorriso's file count, and MD5 of every large file"
    echo "and every 97th other file extracted by xorriso against its source:"
    for state in "${STATES[@]}"; do
        for src in "${SOURCES[@]}"; do
            id=$(basename "$src")
            for c in image record; do
                line="- $state, ${LABEL[$src]}, $c: ${CHECK[$state.$id.$c]:-not checked}"
                [ -n "${NOTE[$state.$id.$c]:-}" ] && line+="; failed run: ${NOTE[$state.$id.$c]}"
                echo "$line"
            done
            for c in cat catfile; do
                [ -n "${NOTE[$state.$id.$c]:-}" ] && echo "- $state, ${LABEL[$src]}, $c failed: ${NOTE[$state.$id.$c]}"
            done
        done
    done
}

report | tee "$RESULTS"
say "results written to $RESULTS"
# Every read-back must have passed.
! grep -q -e 'FAILED' -e 'not checked' -e 'failed run' -e ' failed: ' "$RESULTS"
