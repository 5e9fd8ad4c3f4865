#!/usr/bin/env bash
# Builds the same inputs with `rvkit image`, genisoimage and xorriso in one run and
# reports wall time, peak memory, image size and the ratios engine / peer (above 1 means
# the engine is slower). Every image is opened again and its files counted.
#
#   bench/fs/compare-image-builders.sh [--quick] [--no-build] [--timeout SECONDS]
#
#   --quick       inputs scaled down to 1/10 (1/10 of the files, 100 MB instead of 1 GB),
#                 for a smoke test in under a minute; results in results-quick.md
#   --no-build    use the rvkit binary as it is (default: configure and build it first)
#   --timeout S   a single build that takes longer counts as failed (default 1800)
#
# Environment: RVKIT (default build/bench/tools/rvkit), RUNS_SMALL (default 3) and
# RUNS_BIG (default 1): the number of runs of which the best time is kept; a build whose
# first run takes over LONG_RUN seconds (default 20) is not repeated.
#
# Pairs compared on each input:
#   DVD row: rvkit image --dvd       genisoimage -quiet -J -udf    xorriso -as mkisofs -quiet -J
#   CD row:  rvkit image --cd        genisoimage -quiet -J         (the same xorriso run)
#
# Inputs live under build/bench-fs/full/in (build/bench-fs/quick/in with --quick) and are
# made once, then reused. Results: build/bench-fs/results.md (or results-quick.md); the
# tools' output of the last run of each build in build/bench-fs/<full|quick>/logs/.
# This script is not part of ./test.sh.
set -uo pipefail

QUICK=0
BUILD=1
TIMEOUT=1800
while [ $# -gt 0 ]; do
    case $1 in
        --quick) QUICK=1 ;;
        --no-build) BUILD=0 ;;
        --timeout) TIMEOUT=${2:?}; shift ;;
        -h|--help) sed -n '2,23p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "unknown option: $1 (see --help)" >&2; exit 2 ;;
    esac
    shift
done

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
cd "$ROOT" || exit 1
BENCH=build/bench-fs
if [ $QUICK = 1 ]; then
    SCALE=10 WORK=$BENCH/quick RESULTS=$BENCH/results-quick.md
else
    SCALE=1 WORK=$BENCH/full RESULTS=$BENCH/results.md
fi
RVKIT_GIVEN=${RVKIT:+1}
RVKIT=${RVKIT:-build/bench/tools/rvkit}
RUNS_SMALL=${RUNS_SMALL:-3}
RUNS_BIG=${RUNS_BIG:-1}
LONG_RUN=${LONG_RUN:-20}
PY=/usr/bin/python3
[ -x $PY ] || PY=python3
mkdir -p "$WORK/in" "$WORK/out" "$WORK/logs"
TMP=$(mktemp -d "$WORK/tmp.XXXXXX")
trap 'rm -rf "$TMP"' EXIT

say() { printf '%s\n' "$*" >&2; }

# --- tools -------------------------------------------------------------------------------
missing=()
command -v genisoimage >/dev/null || missing+=(genisoimage)
command -v isoinfo >/dev/null || missing+=(genisoimage)
command -v xorriso >/dev/null || missing+=(xorriso)
[ -x /usr/bin/time ] || missing+=(time)
if [ ${#missing[@]} -gt 0 ]; then
    say "installing ${missing[*]}"
    SUDO=; [ "$(id -u)" = 0 ] || SUDO=sudo
    $SUDO apt-get install -y "${missing[@]}" >"$WORK/logs/apt.log" 2>&1 ||
        { $SUDO apt-get update >>"$WORK/logs/apt.log" 2>&1 &&
          $SUDO apt-get install -y "${missing[@]}" >>"$WORK/logs/apt.log" 2>&1; } ||
        { say "could not install ${missing[*]} (see $WORK/logs/apt.log)"; exit 1; }
fi

ENGINE_NOTE=""
ENGINE_OK=1
engine_rev() {
    echo "$(git rev-parse --short HEAD 2>/dev/null)$(git diff --quiet HEAD -- engine tools 2>/dev/null ||
        echo ' with uncommitted engine changes')"
}
ENGINE_REV=$(engine_rev)
[ -n "$RVKIT_GIVEN" ] && ENGINE_REV="$RVKIT (given by RVKIT)"
LAST_GOOD=$BENCH/rvkit.last-good
if [ $BUILD = 1 ] && [ -z "$RVKIT_GIVEN" ]; then
    say "building rvkit (Release) in build/bench"
    if { cmake --preset linux -B build/bench -DCMAKE_BUILD_TYPE=Release &&
         cmake --build build/bench --target rvkit_cli; } >"$WORK/logs/build.log" 2>&1; then
        cp "$RVKIT" "$LAST_GOOD.part" && mv "$LAST_GOOD.part" "$LAST_GOOD" &&
            echo "$ENGINE_REV, built $(date -u '+%Y-%m-%d %H:%M UTC')" >"$LAST_GOOD.rev"
    else
        ENGINE_NOTE="the engine did not build (see $WORK/logs/build.log)"
        if [ -x "$LAST_GOOD" ]; then
            RVKIT=$LAST_GOOD ENGINE_REV=$(cat "$LAST_GOOD.rev" 2>/dev/null)
            ENGINE_NOTE="$ENGINE_NOTE; the last binary that built was used instead"
        fi
        say "$ENGINE_NOTE"
    fi
fi
if [ ! -x "$RVKIT" ]; then
    ENGINE_NOTE="${ENGINE_NOTE:+$ENGINE_NOTE; }$RVKIT is missing: every engine build fails"
    ENGINE_OK=0
    say "$RVKIT is missing"
elif [[ $("$RVKIT" image 2>&1) != *--dvd* ]]; then
    ENGINE_NOTE="${ENGINE_NOTE:+$ENGINE_NOTE; }$RVKIT has no image command"
    ENGINE_OK=0
fi

# --- inputs ------------------------------------------------------------------------------
# make_input KIND FOLDER SCALE [COUNT]: fills FOLDER (which must not exist).
make_input() {
    $PY - "$@" <<'PY'
import os, random, sys
kind, root, scale = sys.argv[1], sys.argv[2], int(sys.argv[3])
count = int(sys.argv[4]) if len(sys.argv) > 4 else 0
os.makedirs(root)

def put(path, data=b''):
    with open(path, 'wb') as f:
        f.write(data)

if kind == 'empty':          # 8 x 16 x 32 folders, 10 empty files in each leaf
    per = max(1, 10 // scale)
    for a in range(1, 9):
        for b in range(1, 17):
            for c in range(1, 33):
                d = os.path.join(root, 'dir%d' % a, 'sub%02d' % b, 'leaf%02d' % c)
                os.makedirs(d)
                for i in range(1, per + 1):
                    put(os.path.join(d, 'file%02d.txt' % i))
elif kind == 'small':        # 1,000 folders of 200 files, 1-4 KB of seeded bytes each
    rnd = random.Random(20261222)
    pool = rnd.randbytes(1 << 20)
    for d in range(1, 1000 // scale + 1):
        folder = os.path.join(root, 'folder%04d' % d)
        os.makedirs(folder)
        for i in range(1, 201):
            size = rnd.randint(1024, 4096)
            at = rnd.randrange(0, len(pool) - size)
            put(os.path.join(folder, 'note%04d.txt' % i), pool[at:at + size])
elif kind == 'collide':      # long names alike in their first 8 characters
    folder = os.path.join(root, 'photos')
    os.makedirs(folder)
    for i in range(1, count // scale + 1):
        put(os.path.join(folder, 'Holiday photo from the beach number %05d.jpeg' % i))
elif kind == 'flat':         # names that are already 8.3: only the folder's size grows
    folder = os.path.join(root, 'camera')
    os.makedirs(folder)
    for i in range(1, count // scale + 1):
        put(os.path.join(folder, 'DSC%05d.JPG' % i))
elif kind == 'big':          # sparse files of 1 GB (100 MB at 1/10)
    for i in range(1, 4):
        with open(os.path.join(root, 'video%d.mpg' % i), 'wb') as f:
            f.truncate((1 << 30) // scale)
else:
    sys.exit('unknown input kind ' + kind)
PY
}

# ensure_input ID KIND [COUNT]: the input folder, made unless a finished one is there.
ensure_input() {
    local id=$1 kind=$2 count=${3:-0}
    local dir=$WORK/in/$id stamp=$WORK/in/$id.done want="$kind scale=$SCALE count=$count"
    if [ -d "$dir" ] && [ -f "$stamp" ] && [ "$(head -1 "$stamp")" = "$want" ]; then
        return 0
    fi
    say "making input $id"
    rm -rf "$dir" "$dir.part" "$stamp"
    make_input "$kind" "$dir.part" "$SCALE" "$count" || { say "could not make $id"; exit 1; }
    mv "$dir.part" "$dir"
    { echo "$want"; find "$dir" -type f | wc -l; } >"$stamp"
}

# --- measurement -------------------------------------------------------------------------
declare -A SEC RSS SIZE DISK NOTE ONCE
fmt_mb() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }

# check_image KEY IMAGE EXPECTED_FILES WANTS: opens the image again; WANTS lists the
# structures that must be there (joliet, udf). Prints nothing when all is well.
check_image() {
    local key=$1 img=$2 want=$3 wants=$4 problems=() n
    if ! isoinfo -d -i "$img" >"$TMP/info" 2>&1; then
        problems+=("isoinfo cannot read it")
    else
        grep -q '^Logical block size is: 2048' "$TMP/info" || problems+=("no 2048-byte blocks")
        if [[ $wants == *joliet* ]] && ! grep -q 'Joliet with UCS level' "$TMP/info"; then
            problems+=("no Joliet")
        fi
    fi
    if [[ $wants == *udf* ]] &&
       ! dd if="$img" bs=2048 skip=16 count=32 2>/dev/null | grep -a -q 'NSR0[23]'; then
        problems+=("no UDF descriptor")
    fi
    n=$(xorriso -indev "stdio:$img" -find / -type f 2>/dev/null | sort -u | wc -l)
    [ "$n" = "$want" ] || problems+=("$n of $want files")
    [ ${#problems[@]} -eq 0 ] || { local IFS=';'; echo "${problems[*]}"; }
}

# measure KEY RUNS EXPECTED_FILES WANTS IMAGE COMMAND...: best wall time of RUNS runs, the
# largest peak RSS, the image's size, and a check of the image of the last run.
measure() {
    local key=$1 runs=$2 want=$3 wants=$4 img=$5 r rc t0 t1 ms best="" rss=0 m problems
    shift 5
    for ((r = 1; r <= runs; r++)); do
        rm -f "$img"
        t0=$(date +%s%N)
        timeout "$TIMEOUT" /usr/bin/time -f 'rss %M' -o "$TMP/rss" "$@" \
            >"$WORK/logs/$key.log" 2>&1
        rc=$?
        t1=$(date +%s%N)
        ms=$(( (t1 - t0) / 1000000 ))
        if [ $rc -ne 0 ]; then
            if [ $rc = 124 ]; then
                NOTE[$key]="stopped after ${TIMEOUT} s"
            else
                NOTE[$key]="exit $rc after $(awk -v m=$ms 'BEGIN{printf "%.2f", m/1000}') s: $(grep -v '^\[' "$WORK/logs/$key.log" | head -2 | tr '\n' ' ' | cut -c1-160)"
            fi
            SEC[$key]=failed
            rm -f "$img"
            return 1
        fi
        m=$(awk '/^rss /{print $2}' "$TMP/rss" | tail -1)
        [ -n "$m" ] && [ "$m" -gt "$rss" ] && rss=$m
        if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
        if [ "$r" -lt "$runs" ] && [ "$ms" -gt $((LONG_RUN * 1000)) ]; then
            ONCE[$key]=1
            break
        fi
    done
    SIZE[$key]=$(stat -c %s "$img")
    DISK[$key]=$(( $(stat -c %b "$img") * $(stat -c %B "$img") ))
    RSS[$key]=$rss
    problems=$(check_image "$key" "$img" "$want" "$wants")
    rm -f "$img"
    if [ -n "$problems" ]; then
        SEC[$key]=failed
        NOTE[$key]="image check: $problems (built in $(awk -v m=$best 'BEGIN{printf "%.3f", m/1000}') s)"
        return 1
    fi
    SEC[$key]=$(awk -v m=$best 'BEGIN { printf "%.3f", m / 1000 }')
}

# run_input ID LABEL RUNS: every build of one input.
run_input() {
    local id=$1 label=$2 runs=$3 dir=$WORK/in/$1 files out=$WORK/out/$1.iso
    files=$(sed -n 2p "$WORK/in/$id.done")
    FILES[$id]=$files
    LABEL[$id]=$label
    # Warm the page cache so that the first tool does not pay for reading from disk.
    find "$dir" -type f -size +0 -print0 | xargs -0 -r cat >/dev/null
    say "input $id: $label ($files files, best of $runs)"
    local eng
    for eng in dvd cd; do
        if [ $ENGINE_OK = 1 ]; then
            local wants=joliet; [ $eng = dvd ] && wants=udf
            measure "$id.eng_$eng" "$runs" "$files" "$wants" "$out" \
                "$RVKIT" image "$out" --$eng --label BENCH "$dir"
        else
            SEC[$id.eng_$eng]=failed; NOTE[$id.eng_$eng]="no usable rvkit binary"
        fi
        say "  rvkit --$eng: ${SEC[$id.eng_$eng]} ${NOTE[$id.eng_$eng]:-}"
    done
    measure "$id.gen_udf" "$runs" "$files" "joliet udf" "$out" \
        genisoimage -quiet -J -udf -V BENCH -o "$out" "$dir"
    say "  genisoimage -J -udf: ${SEC[$id.gen_udf]} ${NOTE[$id.gen_udf]:-}"
    measure "$id.gen_j" "$runs" "$files" "joliet" "$out" \
        genisoimage -quiet -J -V BENCH -o "$out" "$dir"
    say "  genisoimage -J: ${SEC[$id.gen_j]} ${NOTE[$id.gen_j]:-}"
    measure "$id.xor_j" "$runs" "$files" "joliet" "$out" \
        xorriso -as mkisofs -quiet -J -V BENCH -o "$out" "$dir"
    say "  xorriso -J: ${SEC[$id.xor_j]} ${NOTE[$id.xor_j]:-}"
}

declare -A FILES LABEL
n() { echo "$1" | sed ':a;s/\B[0-9]\{3\}\>/,&/;ta'; }
ensure_input empty empty
ensure_input small small
ensure_input collide collide 32000
ensure_input flat8k flat 8000
ensure_input flat16k flat 16000
ensure_input flat32k flat 32000
ensure_input big big
big_label="3 sparse files of 1 GB"; [ $QUICK = 1 ] && big_label="3 sparse files of 100 MB"
IDS=(empty small collide flat8k flat16k flat32k big)
started=$(date -u '+%Y-%m-%d %H:%M UTC')
run_input empty "$(n "$(sed -n 2p $WORK/in/empty.done)") empty files in 8x16x32 folders" "$RUNS_SMALL"
run_input small "$(n "$(sed -n 2p $WORK/in/small.done)") files of 1-4 KB in $(n $((1000 / SCALE))) folders" "$RUNS_BIG"
run_input collide "$(n "$(sed -n 2p $WORK/in/collide.done)") long names alike in 8.3, one folder" "$RUNS_SMALL"
run_input flat8k "$(n "$(sed -n 2p $WORK/in/flat8k.done)") files in one folder" "$RUNS_SMALL"
run_input flat16k "$(n "$(sed -n 2p $WORK/in/flat16k.done)") files in one folder" "$RUNS_SMALL"
run_input flat32k "$(n "$(sed -n 2p $WORK/in/flat32k.done)") files in one folder" "$RUNS_SMALL"
run_input big "$big_label" "$RUNS_BIG"

# --- report ------------------------------------------------------------------------------
ratio() {  # engine, peer
    if [[ $1 == failed || $2 == failed ]]; then echo "-"; return; fi
    awk -v a="$1" -v b="$2" 'BEGIN { if (b <= 0) print "-"; else printf (a / b < 0.1 ? "%.3f" : "%.2f"), a / b }'
}
cell() { echo "${SEC[$1]}${ONCE[$1]:+ (1 run)}"; }
rss_mb() { [ -n "${1:-}" ] && awk -v k="$1" 'BEGIN { printf "%.0f", k / 1024 }' || echo "-"; }
per_k() {  # seconds, files: milliseconds per 1,000 files
    [[ $1 == failed ]] && { echo "failed"; return; }
    awk -v s="$1" -v n="$2" 'BEGIN { printf "%.1f", s * 1000 * 1000 / n }'
}

report() {
    local id m e g x
    echo "# Image builders compared ($([ $QUICK = 1 ] && echo "quick run, inputs at 1/10" || echo "full run"))"
    echo
    echo "Started $started on $(nproc) x $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'),"
    echo "$(free -g | awk '/^Mem:/{print $2}') GB memory. Engine $ENGINE_REV,"
    echo "$(genisoimage --version 2>&1 | head -1), $(xorriso -version 2>/dev/null | head -1 | cut -d: -f1)."
    echo "Wall time in seconds, the best of $RUNS_SMALL runs ($RUNS_BIG for the small files and the big files;"
    echo "a build whose first run took over $LONG_RUN s ran once);"
    echo "ratio = engine time / peer time (below 1: the engine is faster)."
    echo "DVD row: \`rvkit image --dvd\` / \`genisoimage -J -udf\` / \`xorriso -as mkisofs -J\`;"
    echo "CD row: \`rvkit image --cd\` / \`genisoimage -J\` / the same xorriso run."
    [ -n "$ENGINE_NOTE" ] && { echo; echo "Engine: $ENGINE_NOTE."; }
    echo
    echo "| Input | Mode | engine s | genisoimage s | xorriso s | engine/genisoimage | engine/xorriso |"
    echo "|---|---|---:|---:|---:|---:|---:|"
    for id in "${IDS[@]}"; do
        x=${SEC[$id.xor_j]}
        for m in dvd cd; do
            e=${SEC[$id.eng_$m]}
            if [ $m = dvd ]; then g=${SEC[$id.gen_udf]}; else g=${SEC[$id.gen_j]}; fi
            local gk=gen_j; [ $m = dvd ] && gk=gen_udf
            echo "| ${LABEL[$id]} | ${m^^} | $(cell "$id.eng_$m") | $(cell "$id.$gk") | $(cell "$id.xor_j") | $(ratio "$e" "$g") | $(ratio "$e" "$x") |"
        done
    done
    echo
    echo "Growth, one folder of $(n "${FILES[flat8k]}") / $(n "${FILES[flat16k]}") / $(n "${FILES[flat32k]}") files (ms per 1,000 files; linear"
    echo "growth keeps the number flat):"
    echo
    local k
    for k in eng_dvd:"rvkit --dvd" eng_cd:"rvkit --cd" gen_udf:"genisoimage -J -udf" gen_j:"genisoimage -J" xor_j:"xorriso -J"; do
        local key=${k%%:*} name=${k#*:} a b c
        a=$(per_k "${SEC[flat8k.$key]}" "${FILES[flat8k]}")
        b=$(per_k "${SEC[flat16k.$key]}" "${FILES[flat16k]}")
        c=$(per_k "${SEC[flat32k.$key]}" "${FILES[flat32k]}")
        echo "- $name: $a / $b / $c ms per 1,000 files$(
            [[ $a != failed && $c != failed ]] &&
            awk -v a="$a" -v c="$c" 'BEGIN { if (a > 0) printf " (x%.2f per file from the smallest to the largest)", c / a }')"
    done
    echo
    echo "Peak RSS (MB) and image size (MB; in brackets what the file takes on disk):"
    echo
    echo "| Input | engine DVD RSS | engine CD RSS | genisoimage -udf RSS | genisoimage RSS | xorriso RSS | engine DVD MB | engine CD MB | genisoimage -udf MB | genisoimage MB | xorriso MB |"
    echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
    for id in "${IDS[@]}"; do
        local row="| ${LABEL[$id]}"
        for k in eng_dvd eng_cd gen_udf gen_j xor_j; do row+=" | $(rss_mb "${RSS[$id.$k]:-}")"; done
        for k in eng_dvd eng_cd gen_udf gen_j xor_j; do
            if [ -n "${SIZE[$id.$k]:-}" ]; then
                row+=" | $(fmt_mb "${SIZE[$id.$k]}") ($(fmt_mb "${DISK[$id.$k]}"))"
            else
                row+=" | -"
            fi
        done
        echo "$row |"
    done
    local notes=()
    for id in "${IDS[@]}"; do
        for k in eng_dvd eng_cd gen_udf gen_j xor_j; do
            [ -n "${NOTE[$id.$k]:-}" ] && notes+=("- ${LABEL[$id]}, $k: ${NOTE[$id.$k]}")
        done
    done
    if [ ${#notes[@]} -gt 0 ]; then
        echo
        echo "Failed builds (a failed build has no ratio; eng = rvkit image):"
        echo
        printf '%s\n' "${notes[@]}"
    fi
    echo
    echo "Every image was opened again: isoinfo -d, Joliet (-J) and UDF (--dvd, -udf) present,"
    echo "and the file count of xorriso -indev IMAGE -find / -type f equal to the input's."
}

report | tee "$RESULTS"
say "table written to $RESULTS"
