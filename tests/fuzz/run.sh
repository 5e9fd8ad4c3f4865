#!/usr/bin/env bash
# Runs the libFuzzer targets of the fuzz preset, each for a set time, a few at once.
#
#   tests/fuzz/run.sh [--seconds N] [--parallel P] [--build DIR] [TARGET...]
#
# Targets: import_session disc_recognition audio_info dvd_ifo cd_text settings_block
# (default: all). Builds them first (cmake --preset fuzz). Seed corpora are the committed
# seeds (tests/fuzz/seeds/TARGET) and the regressions, plus inputs made here with real
# tools where they are installed (genisoimage, xorriso, rvkit's own images, sox/ffmpeg
# WAVE files, dvdauthor VIDEO_TS folders). The corpora grow in build/fuzz-corpus/TARGET;
# crashing inputs land in build/fuzz-findings/TARGET. One line per target at the end:
# seconds, executions, coverage (cov/ft of libFuzzer's last line), findings. Exit status
# 1 when any target found something.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
seconds=600
parallel=4
build="$root/build/fuzz"
targets=()
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --parallel) parallel=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    -h|--help) sed -n '2,14p' "$0"; exit 0 ;;
    *) targets+=("$1"); shift ;;
  esac
done
all=(import_session disc_recognition audio_info dvd_ifo cd_text settings_block)
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")

# Largest input per target: whole small images for the importer, headers elsewhere.
max_len() {
  case $1 in
    import_session) echo 1048576 ;;
    dvd_ifo) echo 65536 ;;
    cd_text) echo 8192 ;;
    settings_block) echo 9400 ;;
    audio_info) echo 4096 ;;
    *) echo 4096 ;;
  esac
}

if [ "$build" = "$root/build/fuzz" ]; then
  # The build uses every core; --parallel counts only the fuzzers run at once.
  mkdir -p "$build"
  build_log="$build/fuzz-build.log"
  (cd "$root" && cmake --preset fuzz >/dev/null && \
   cmake --build --preset fuzz -j "$(nproc)" $(printf -- '--target fuzz_%s ' "${targets[@]}")) \
    >"$build_log" 2>&1 || {
    tail -n 30 "$build_log"
    echo "the fuzz build failed"
    exit 2
  }
fi

corpus_root="$root/build/fuzz-corpus"
findings_root="$root/build/fuzz-findings"
logs="$root/build/fuzz-logs"
mkdir -p "$corpus_root" "$findings_root" "$logs"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/rv-fuzz-seeds.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
have() { command -v "$1" >/dev/null 2>&1; }

# Inputs made with real tools, added to the corpus of TARGET (once; names are contents).
# Images lose their zero padding at the end (the importer reads nothing there), so that
# the fuzzer mutates what is read.
add_seed() {
  local target=$1 file=$2
  [ -s "$file" ] || return 0
  if [ "$target" = import_session ]; then
    /usr/bin/python3 -c 'import sys; d=open(sys.argv[1],"rb").read().rstrip(b"\0"); open(sys.argv[1],"wb").write(d)' "$file"
  fi
  cp "$file" "$corpus_root/$target/seed-$(sha1sum "$file" | cut -c1-16)"
}

make_tree() {
  mkdir -p "$1/Folder/Deeper" "$1/Other"
  echo "readme" >"$1/readme.txt"
  printf 'x%.0s' $(seq 1 3000) >"$1/Folder/Some Long Name.dat"
  echo "inner" >"$1/Folder/Deeper/inner.txt"
  : >"$1/Other/empty"
}

seed_import_session() {
  local t=import_session src="$scratch/tree"
  make_tree "$src"
  if have genisoimage; then
    for opts in "" "-J" "-J -joliet-long" "-r -J" "-udf -J" "-iso-level 3 -J"; do
      genisoimage -quiet $opts -o "$scratch/g.iso" "$src" 2>/dev/null && add_seed $t "$scratch/g.iso"
    done
  fi
  if have xorriso; then
    xorriso -outdev "$scratch/x.iso" -joliet on -map "$src" / -commit >/dev/null 2>&1 &&
      add_seed $t "$scratch/x.iso"
    rm -f "$scratch/x.iso"
  fi
  local rvkit="$root/build/linux/tools/rvkit"
  if [ -x "$rvkit" ]; then
    for opts in --dvd --cd; do
      "$rvkit" image "$scratch/r.iso" $opts "$src" >/dev/null 2>&1 && add_seed $t "$scratch/r.iso"
    done
  fi
}

seed_audio_info() {
  local t=audio_info
  if have sox; then
    for opts in "-r 44100 -b 16 -c 2 -e signed-integer" "-r 22050 -b 8 -c 1 -e unsigned-integer" \
                "-r 48000 -b 24 -c 2 -e signed-integer" "-r 44100 -b 32 -c 2 -e floating-point" \
                "-r 8000 -b 16 -c 1 -e a-law"; do
      sox -V1 -D -n $opts "$scratch/s.wav" synth 0.01 sine 440 2>/dev/null && add_seed $t "$scratch/s.wav"
    done
  fi
  if have ffmpeg; then
    ffmpeg -v quiet -y -f lavfi -i "sine=d=0.01" -metadata title="A Title" -metadata artist="Someone" \
      -ac 2 -ar 44100 "$scratch/f.wav" && add_seed $t "$scratch/f.wav"
  fi
}

seed_dvd_ifo() {
  local t=dvd_ifo
  have ffmpeg && have dvdauthor || return 0
  ffmpeg -v quiet -y -f lavfi -i "testsrc=d=2:s=720x576:r=25" -f lavfi -i "sine=d=2" \
    -target pal-dvd -b:v 1000k "$scratch/t.mpg" || return 0
  # Two title sets, the first with two cells (a possible layer break between them).
  export VIDEO_FORMAT=PAL
  { dvdauthor -o "$scratch/dvd" -t "$scratch/t.mpg" "$scratch/t.mpg" &&
    dvdauthor -o "$scratch/dvd" -t "$scratch/t.mpg" &&
    dvdauthor -o "$scratch/dvd" -T; } >/dev/null 2>&1 || return 0
  /usr/bin/python3 "$here/pack_dvd.py" "$scratch/dvd" "$scratch/dvd.bin" && add_seed $t "$scratch/dvd.bin"
}

for t in "${targets[@]}"; do
  mkdir -p "$corpus_root/$t" "$findings_root/$t"
  cp "$here/seeds/$t"/* "$here/regressions/$t"/* "$corpus_root/$t/" 2>/dev/null
  rm -f "$corpus_root/$t/.gitkeep"
  if declare -F "seed_$t" >/dev/null; then "seed_$t"; fi
done

# Findings of earlier runs stay for study; this run counts only its own.
started="$findings_root/.run-started"
touch "$started"

# run_one TARGET: the fuzzer on its corpus for $seconds. libFuzzer stops at a finding;
# it is started again on the grown corpus for the time left (at most 20 findings), so one
# finding does not end the search.
run_one() {
  local t=$1 round=0 begin end
  begin=$(date +%s)
  end=$((begin + seconds))
  : >"$logs/$t.log"
  while [ "$round" -lt 20 ]; do
    local left=$((end - $(date +%s)))
    [ "$left" -gt 0 ] || break
    round=$((round + 1))
    "$build/tests/fuzz/fuzz_$t" -max_total_time="$left" -timeout=30 -rss_limit_mb=3072 \
      -max_len="$(max_len "$t")" -print_final_stats=1 -artifact_prefix="$findings_root/$t/" \
      "$corpus_root/$t" >"$logs/$t.round.log" 2>&1
    cat "$logs/$t.round.log" >>"$logs/$t.log"
    grep -Eq '^Done [0-9]+ runs' "$logs/$t.round.log" && break
  done
  rm -f "$logs/$t.round.log"
  echo $(($(date +%s) - begin)) >"$logs/$t.seconds"
}

pids=()
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do sleep 1; done
  echo "fuzzing $t for ${seconds}s"
  run_one "$t" &
done
wait

status=0
printf '%-18s %8s %12s %7s %8s  %s\n' target seconds executions cov ft findings
for t in "${targets[@]}"; do
  log="$logs/$t.log"
  last=$(grep -E '^#[0-9]+' "$log" | tail -n 1)
  execs=$(awk '/^stat::number_of_executed_units:/ {n += $2} END {print n + 0}' "$log")
  took=$(cat "$logs/$t.seconds" 2>/dev/null)
  cov=$(sed -nE 's/.*cov: ([0-9]+).*/\1/p' <<<"$last")
  ft=$(sed -nE 's/.*ft: ([0-9]+).*/\1/p' <<<"$last")
  found=$(find "$findings_root/$t" -type f -newer "$started" \( -name 'crash-*' -o -name 'leak-*' \
           -o -name 'timeout-*' -o -name 'oom-*' -o -name 'slow-unit-*' \) | wc -l)
  printf '%-18s %8s %12s %7s %8s  %s\n' "$t" "${took:-?}" "$execs" "${cov:-?}" "${ft:-?}" "$found"
  if [ "$found" -gt 0 ]; then
    status=1
    # Each kind of finding (the sanitizer's summary line) and how often it came.
    grep -E '^SUMMARY:' "$log" | sort | uniq -c | sed "s/^/    $t: /"
    find "$findings_root/$t" -type f -newer "$started" | sed "s/^/    $t: /"
  fi
done
exit $status
