#!/usr/bin/env bash
# Runs the data page test (tests/app_win/data_page_test.cpp) under Wine on a private
# headless X display: drops, Remove, Refresh, the status line and the abandon question of
# the real page.
#   scripts/run-data-page-test.sh [BUILD_DIR]     (default: build/mingw)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/mingw}
build=$(cd "$build" && pwd)
exe=$build/app/brenk_data_page_test.exe
[[ -f $exe ]] || { echo "run-data-page-test: $exe not built" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "run-data-page-test: Xvfb missing (scripts/install-deps.sh)" >&2; exit 2; }

# A free display chosen by the server itself, so that runs at the same time never share one.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
cleanup() {
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    rm -f "$display_file"
}
trap cleanup EXIT
for _ in $(seq 100); do
    [[ -s $display_file ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { echo "run-data-page-test: Xvfb did not start" >&2; exit 1; }
    sleep 0.1
done
[[ -s $display_file ]] || { echo "run-data-page-test: Xvfb gave no display" >&2; exit 1; }
export DISPLAY=:$(head -1 "$display_file")

. "$root/scripts/wine-env.sh" "$build"
cd "$build/app"
status=0
timeout 300 wine brenk_data_page_test.exe || status=$?
# Wine's processes end before the display goes away.
wineserver -w 2>/dev/null || true
exit "$status"
