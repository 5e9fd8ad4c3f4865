#!/bin/sh
# Builds the same inputs with rvkit image, genisoimage and xorriso and prints the wall
# times and the ratios (peer time / rvkit time; above 1 means rvkit is faster).
#   bench/fs/compare.sh [RVKIT] [WORKDIR]
# RVKIT defaults to build/linux/tools/rvkit; WORKDIR to a fresh folder under /tmp.
# SCALE=N (default 1) divides the file counts, for a quick run; RUNS=N (default 3) runs
# each command N times and keeps the best time.
set -eu
RVKIT=${1:-build/linux/tools/rvkit}
WORK=${2:-$(mktemp -d /tmp/rvkit-bench.XXXXXX)}
SCALE=${SCALE:-1}
command -v genisoimage >/dev/null || { echo "genisoimage is missing"; exit 1; }
command -v xorriso >/dev/null || { echo "xorriso is missing"; exit 1; }
mkdir -p "$WORK/in"
OUT="$WORK/out.iso"

# The best of RUNS wall times of a command, its output discarded (the machine's other
# work and cold caches only ever add time).
RUNS=${RUNS:-3}
seconds() {
    best=""
    for _ in $(seq 1 "$RUNS"); do
        start=$(date +%s.%N)
        "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; return 1; }
        end=$(date +%s.%N)
        rm -f "$OUT"
        t=$(echo "$end - $start" | bc)
        if [ -z "$best" ] || [ "$(echo "$t < $best" | bc)" = 1 ]; then best=$t; fi
    done
    echo "$best"
}

row() {  # name, input folder
    name=$1 dir=$2
    # Every tool then finds the input in the page cache, not only the ones after the first.
    find "$dir" -type f -exec cat {} + >/dev/null
    dvd=$(seconds "$RVKIT" image "$OUT" --dvd "$dir")
    gen=$(seconds genisoimage -quiet -J -udf -o "$OUT" "$dir")
    cd=$(seconds "$RVKIT" image "$OUT" --cd "$dir")
    xor=$(seconds xorriso -as mkisofs -quiet -J -o "$OUT" "$dir")
    printf '%-34s rvkit --dvd %7.2fs  genisoimage -J -udf %7.2fs (x%5.2f)   rvkit --cd %7.2fs  xorriso -J %7.2fs (x%5.2f)\n' \
        "$name" "$dvd" "$gen" "$(echo "$gen / $dvd" | bc -l)" "$cd" "$xor" "$(echo "$xor / $cd" | bc -l)"
}

# Creates files in one go: for every "FOLDER COUNT PREFIX SUFFIX BYTES" line on standard
# input, COUNT files named PREFIX<n>SUFFIX of BYTES bytes in FOLDER.
make_files() {
    python3 -c '
import os, sys
for line in sys.stdin:
    folder, count, prefix, suffix, size = line.rstrip("\n").split("|")
    os.makedirs(folder, exist_ok=True)
    data = b"x" * int(size)
    for n in range(int(count)):
        with open(os.path.join(folder, "%s%d%s" % (prefix, n, suffix)), "wb") as f:
            f.write(data)
'
}

echo "inputs in $WORK (scale 1/$SCALE)"
i=0
for a in $(seq 1 8); do for b in $(seq 1 16); do for c in $(seq 1 32); do
    i=$((i + 1)); [ $((i % SCALE)) -eq 0 ] || continue
    echo "$WORK/in/empty/a$a/b$b/c$c|10|file|.dat|0"
done; done; done | make_files
row "40,960 empty files in 8x16x32" "$WORK/in/empty"

for d in $(seq 1 $((1000 / SCALE))); do echo "$WORK/in/small/folder$d|200|small|.txt|100"; done | make_files
row "200,000 small files in 1,000" "$WORK/in/small"

echo "$WORK/in/collide/one|$((32000 / SCALE))|Quarterly financial statement | final version.document|0" | make_files
row "32,000 colliding long names" "$WORK/in/collide"

for n in 8000 16000 32000; do
    echo "$WORK/in/flat$n/one|$((n / SCALE))|entry|.bin|0" | make_files
    row "one folder of $n files" "$WORK/in/flat$n"
done

mkdir -p "$WORK/in/big"
for n in 1 2 3; do truncate -s 1G "$WORK/in/big/big$n.bin"; done
row "3 files of 1 GB (sparse)" "$WORK/in/big"
rm -rf "$WORK"
