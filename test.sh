#!/usr/bin/env bash
# Runs every test: the native suites, the ASan+UBSan and TSan suites, the DVD-Video and
# burning-tool read-backs, a smoke run of the recording benchmark, the Windows build's
# suites and a recording under Wine, and the wizard's dialogs under Wine and Xvfb.
# Installs what it needs first. Ends with one summary line; exits non-zero on any failure.
set -uo pipefail
cd "$(dirname "$0")"
root=$(pwd)

# The form of the run: --full runs every suite and matrix whole; --reduced gives the long
# ones a reduced form (below); without either, machines with fewer than six cores get the
# reduced form, so that a run on two cores stays within about 45 minutes.
form=
case ${1:-} in
  --full) form=full ;;
  --reduced) form=reduced ;;
  "") ;;
  *) echo "usage: ./test.sh [--full | --reduced]" >&2; exit 2 ;;
esac
jobs=$(nproc)
[ -n "$form" ] || { [ "$jobs" -ge 6 ] && form=full || form=reduced; }
echo "test.sh: the $form form on $jobs cores"

scripts/install-deps.sh || { echo "Summary: 0 passed, 1 failed (dependencies)"; exit 1; }

passed=0
failed=0
failed_steps=()
logs="$root/build/test-logs"
mkdir -p "$logs"

# Starts a step: its name, the minutes and seconds since the run began and the processor
# time its commands have used so far (user and system, all cores), so a slow step shows in
# the log and the run's length on a smaller machine can be judged.
# Sets cpu_used; `times` must run in this shell, not in a command substitution's subshell.
measure_cpu() {
  times >"$logs/.times"
  cpu_used=$(tail -n 1 "$logs/.times" | tr -d s |
    awk '{ t = 0; for (i = 1; i <= 2; i++) { split($i, p, "m"); t += p[1] * 60 + p[2] } printf "%d", t }')
}
stage() {
  measure_cpu
  printf '=== %s (at %dm%02ds, %ss of processor time)\n' "$*" $((SECONDS / 60)) $((SECONDS % 60)) \
    "$cpu_used"
}

note_failure() {
  failed_steps+=("$1")
}

# build PRESET [TARGET...]: configures and builds everything, or only the named targets.
build() {
  local preset=$1
  shift
  local targets=()
  [ $# -gt 0 ] && targets=(--target "$@")
  stage "build $preset"
  if ! { cmake --preset "$preset" >"$logs/configure-$preset.log" 2>&1 &&
         cmake --build --preset "$preset" -j "$jobs" "${targets[@]}" >"$logs/build-$preset.log" 2>&1; }; then
    tail -n 40 "$logs/configure-$preset.log" "$logs/build-$preset.log"
    failed=$((failed + 1))
    note_failure "build $preset"
    return 1
  fi
}

# Runs ctest on a preset and adds its counts to the totals.
# RUN_LABEL names a second run of the same preset (another Windows version).
run_ctest() {
  local preset=$1
  shift
  local name=${RUN_LABEL:-$preset}
  stage "tests $name"
  local log="$logs/ctest-$name.log"
  ctest --preset "$preset" -j "$jobs" --timeout 900 "$@" >"$log" 2>&1
  local rc=$?
  local line
  line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [ -n "$line" ]; then
    local total bad
    total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
    bad=$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$line")
    passed=$((passed + total - bad))
    failed=$((failed + bad))
    echo "    $line"
  fi
  if [ $rc -ne 0 ]; then
    grep -E '^\s*[0-9]+ - |\[  FAILED  \] [A-Za-z]|\*\*\*' "$log" | awk '!seen[$0]++' | tail -n 40
    [ -n "$line" ] || failed=$((failed + 1))
    note_failure "tests $name"
  fi
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

# The sanitizer builds need only the test suites, the tools, scripts and SG shim the suites
# run, and the fuzz targets that replay their seeds and regressions.
suites=(engine_tests vdrive_tests app_tests client_tests rvkit_cli vdrive_cli vdrive-sg-script
        vdrive-sgd vdrive-sg fuzz_import_session fuzz_disc_recognition fuzz_audio_info
        fuzz_dvd_ifo fuzz_cd_text fuzz_settings_block)
# The reduced form leaves out of the ASan and TSan runs the tests whose weight is the amount
# of data recorded (whole discs, dual-layer discs, 100,000 entries, other tools' sessions on
# every rewritable medium, the kill test's many recordings): they run in the native suite,
# and the code and threads they use run under the sanitizers in the smaller pipeline, media
# and client tests kept. They take three quarters of the ASan suite's time and six sevenths
# of the TSan suite's.
heavy='^(Pipeline/Pipeline(CdSpace|Rewritable|Foreign|OverwriteVolume)\.|PipelineDoubleLayer\.'
heavy+='|VdriveDualLayer\.LayerJump|ImageReaderTest\.(HundredThousandEntries|FileOfFiveGigabytes)'
heavy+='|Media/EveryMedium\..*/DvdRDl$|rvkit_kit$|rvkit_record_killed_then_appended$'
heavy+='|TocAnalysis\.HostileTables)'

# The checks on the Linux build that mostly wait (real tools, the drive model's timing):
# DVD-Video, the burning tools, the benchmark smoke runs, the fault matrix.
linux_checks() {
  # A real DVD-Video folder mastered by the engine and read by libdvdread.
  if [ -n "${linux_built:-}" ]; then
    stage "DVD-Video mastering"
    tests/dvd_video/run.sh build/linux >"$logs/dvd-video.log" 2>&1
    sed 's/^/    /' "$logs/dvd-video.log" | tail -n 5
    if grep -q '^PASS' "$logs/dvd-video.log"; then
      passed=$((passed + 1))
    elif ! grep -q '^SKIP' "$logs/dvd-video.log"; then
      failed=$((failed + 1))
      note_failure "DVD-Video"
    fi
  fi

  # Real burning tools against vdrive through its Linux SCSI device shim.
  if [ -n "${linux_built:-}" ] && [ -x tests/vdrive_sg/run-referees.sh ]; then
    stage "burning tools against vdrive"
    # Several at once: a referee mostly waits (its tools and the drive model), using little
    # processor time.
    tests/vdrive_sg/run-referees.sh --jobs 6 build/linux >"$logs/referees.log" 2>&1
    referees_rc=$?
    grep -E '^(PASS|FAIL|SKIP)' "$logs/referees.log" | sed 's/^/    /'
    passed=$((passed + $(grep -c '^PASS' "$logs/referees.log")))
    bad=$(grep -E '^FAIL ' "$logs/referees.log" | grep -vc '^FAIL (known')
    failed=$((failed + bad))
    if [ $referees_rc -ne 0 ]; then
      [ "$bad" -gt 0 ] || failed=$((failed + 1))
      note_failure "burning tools"
    fi
  fi

  # The recording benchmark script on a tree of a few MB: it keeps working (the full run is
  # too long for here; README, "Long runs").
  if [ -n "${linux_built:-}" ]; then
    stage "recording benchmark, smoke run"
    bench_scratch=$(mktemp -d "${TMPDIR:-/tmp}/rvkit-bench-smoke.XXXXXX")
    if RVKIT=build/linux/tools/rvkit VDRIVE=build/linux/vdrive/vdrive \
       bench/record/record-throughput.sh --size 8 --runs 1 --cache warm \
         --scratch "$bench_scratch" >"$logs/bench-record.log" 2>&1; then
      passed=$((passed + 1))
    else
      tail -n 20 "$logs/bench-record.log"
      failed=$((failed + 1))
      note_failure "recording benchmark"
    fi
    rm -rf "$bench_scratch"
  fi

  # The fault matrix in its reduced form (a few media and phases); tests/faults/run.sh without
  # --reduced runs the whole table of the README.
  if [ -n "${linux_built:-}" ]; then
    stage "fault matrix, reduced"
    if tests/faults/run.sh --reduced build/linux/tools/rvkit build/linux/vdrive/vdrive \
         >"$logs/fault-matrix.log" 2>&1; then
      passed=$((passed + 1))
      tail -n 1 "$logs/fault-matrix.log"
    else
      grep -E 'FAIL|fault matrix' "$logs/fault-matrix.log" | tail -n 20
      failed=$((failed + 1))
      note_failure "fault matrix"
    fi
  fi

  # The settle comparison (rvkit record beside growisofs and wodim through the shim) once,
  # about ten seconds: it keeps working and its table is in the log.
  if [ -n "${linux_built:-}" ]; then
    stage "settle comparison, smoke run"
    if bench/record/settle-compare.sh --runs 1 --build build/linux --out "$logs/settle.md" \
         >"$logs/bench-settle.log" 2>&1; then
      passed=$((passed + 1))
      tail -n 4 "$logs/bench-settle.log"
    else
      tail -n 20 "$logs/bench-settle.log"
      failed=$((failed + 1))
      note_failure "settle comparison"
    fi
  fi
}

# The Windows build's suites and programs under Wine, each on its own private display.
wine_checks() {
  . scripts/wine-env.sh build/mingw
  run_ctest mingw
  if [ -n "${linux_built:-}" ]; then
    stage "Windows build recording under Wine"
    if scripts/wine-record-test.sh build/mingw build/linux >"$logs/wine-record.log" 2>&1; then
      sed 's/^/    /' "$logs/wine-record.log"
      passed=$((passed + $(grep -c '^PASS' "$logs/wine-record.log")))
    else
      tail -n 20 "$logs/wine-record.log"
      failed=$((failed + 1))
      note_failure "Windows recording"
    fi
  fi
  if [ -n "${linux_built:-}" ]; then
    stage "program start under Wine"
    if scripts/wine-startup-test.sh build/mingw build/linux >"$logs/wine-startup.log" 2>&1; then
      grep -E '^(PASS|KNOWN)' "$logs/wine-startup.log" | sed 's/^/    /'
      passed=$((passed + $(grep -c '^PASS' "$logs/wine-startup.log")))
    else
      grep -E '^(FAIL|KNOWN)' "$logs/wine-startup.log" | sed 's/^/    /'
      tail -n 5 "$logs/wine-startup.log"
      failed=$((failed + 1))
      note_failure "program start"
    fi
  fi
  # The same tests with Wine reporting Windows 98 SE.
  . scripts/wine-env.sh build/mingw win98
  RUN_LABEL=mingw-win98 run_ctest mingw
  . scripts/wine-env.sh build/mingw
  if [ -x scripts/run-ui-tests.sh ]; then
    stage "wizard dialogs under Wine"
    if scripts/run-ui-tests.sh build/mingw >"$logs/ui-tests.log" 2>&1; then
      grep -a '^PASS' "$logs/ui-tests.log" | sed 's/^/    /'
      passed=$((passed + 1))
    else
      tail -n 40 "$logs/ui-tests.log"
      failed=$((failed + 1))
      note_failure "wizard dialogs"
    fi
  fi
  # The wizard benchmark on a few thousand files and 20 MB: it keeps working and both sides
  # agree (the full run is too long for here; README, "Long runs").
  if [ -n "${linux_built:-}" ]; then
    stage "wizard benchmark, smoke run"
    wizbench_scratch=$(mktemp -d "${TMPDIR:-/tmp}/brenk-wizard-bench-smoke.XXXXXX")
    if bench/wizard/wizard-bench.sh --files 3000 --size 20 --runs 1 --no-targets \
         --scratch "$wizbench_scratch" >"$logs/bench-wizard.log" 2>&1; then
      passed=$((passed + 1))
      grep -a '^| [ar]' "$logs/bench-wizard.log" | sed 's/^/    /'
    else
      tail -n 20 "$logs/bench-wizard.log"
      failed=$((failed + 1))
      note_failure "wizard benchmark"
    fi
    rm -rf "$wizbench_scratch"
  fi
  stage "data page under Wine"
  if scripts/run-data-page-test.sh build/mingw >"$logs/data-page.log" 2>&1; then
    grep -a '^PASS' "$logs/data-page.log" | sed 's/^/    /'
    passed=$((passed + 1))
  else
    tail -n 20 "$logs/data-page.log"
    failed=$((failed + 1))
    note_failure "data page"
  fi
  if [ -n "${linux_built:-}" ]; then
    stage "the wizard end to end under Wine"
    if scripts/wine-wizard-test.sh build/mingw build/linux >"$logs/wine-wizard.log" 2>&1; then
      grep -a '^PASS' "$logs/wine-wizard.log" | sed 's/^/    /'
      passed=$((passed + $(grep -ac '^PASS' "$logs/wine-wizard.log")))
    else
      grep -aE '^FAIL' "$logs/wine-wizard.log" | sed 's/^/    /'
      tail -n 5 "$logs/wine-wizard.log"
      failed=$((failed + 1))
      note_failure "wizard end to end"
    fi
  fi
}

# In the reduced form the two groups of checks that mostly wait run in the background while
# the suites and builds that keep the processors busy run in front of them, at a lower
# priority so that the waiting checks get the processor as soon as they need it; each
# group's lines are printed when it is done. In the full form everything runs in turn.
#   in_background NAME FUNCTION: starts it; join_background NAME: waits, prints, counts.
in_background() {
  ( passed=0
    failed=0
    failed_steps=()
    "$2"
    { echo "$passed $failed"; printf '%s\n' "${failed_steps[@]}"; } >"$logs/.background-$1" ) \
    >"$logs/background-$1.log" 2>&1 &
  eval "background_$1=$!"
}
join_background() {
  local pid_var=background_$1 counts step
  [ -n "${!pid_var:-}" ] || return 0
  wait "${!pid_var}"
  cat "$logs/background-$1.log"
  if [ -s "$logs/.background-$1" ]; then
    read -r -a counts <"$logs/.background-$1"
    passed=$((passed + counts[0]))
    failed=$((failed + counts[1]))
    while IFS= read -r step; do
      [ -n "$step" ] && failed_steps+=("$step")
    done < <(tail -n +2 "$logs/.background-$1")
  else
    failed=$((failed + 1))
    failed_steps+=("background $1")
  fi
}

package_check() {
  # The Debian package: built, installed into a scratch root without root rights, used
  # (rvkit, vdrive, the shim, an example program built against it) and removed.
  if [ -n "${linux_built:-}" ]; then
    stage "Debian package"
    JOBS=$jobs tests/package/run.sh >"$logs/package.log" 2>&1
    grep -E '^(PASS|FAIL)' "$logs/package.log" | sed 's/^/    /' | tail -n 20
    if tail -n 1 "$logs/package.log" | grep -q '^PASS$'; then
      passed=$((passed + 1))
    else
      failed=$((failed + 1))
      note_failure "Debian package"
    fi
  fi
}

fuzz_check() {
  # The fuzz targets (clang, libFuzzer), a few seconds each; tests/fuzz/run.sh runs them for
  # longer.
  stage "fuzz targets, brief run"
  if tests/fuzz/run.sh --seconds 8 --parallel 2 >"$logs/fuzz.log" 2>&1; then
    sed -n '/^target /,$p' "$logs/fuzz.log" | sed 's/^/    /'
    passed=$((passed + 1))
  else
    tail -n 20 "$logs/fuzz.log"
    failed=$((failed + 1))
    note_failure "fuzz targets"
  fi
}

# sanitizer_suites: the ASan+UBSan and TSan suites (reduced: without the heavy tests).
sanitizer_suites() {
  local preset
  for preset in asan tsan; do
    if build "$preset" "${suites[@]}"; then
      if [ "$form" = full ]; then run_ctest "$preset"; else run_ctest "$preset" -E "$heavy"; fi
    fi
  done
}

# ---- The run ---------------------------------------------------------------------------

build linux && linux_built=1
if [ "$form" = full ]; then
  [ -n "${linux_built:-}" ] && run_ctest linux
  sanitizer_suites
  linux_checks
  package_check
  fuzz_check
  build mingw && wine_checks
else
  build mingw && mingw_built=1
  [ -n "${linux_built:-}" ] && in_background linux linux_checks
  [ -n "${mingw_built:-}" ] && in_background wine wine_checks
  # What follows keeps the processors busy; the checks in the background come first.
  renice -n 10 -p $$ >/dev/null 2>&1
  [ -n "${linux_built:-}" ] && run_ctest linux
  sanitizer_suites
  package_check
  fuzz_check
  join_background linux
  join_background wine
fi

echo
if [ ${#failed_steps[@]} -gt 0 ]; then
  echo "Failed: ${failed_steps[*]} (logs in build/test-logs)"
fi
measure_cpu
echo "Total time: $((SECONDS / 60))m$((SECONDS % 60))s, ${cpu_used}s of processor time"
echo "Summary: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ ${#failed_steps[@]} -eq 0 ]
