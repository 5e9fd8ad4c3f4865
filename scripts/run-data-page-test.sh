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

. "$root/scripts/private-display.sh"
private_display run-data-page-test 1024x768

. "$root/scripts/wine-env.sh" "$build"
cd "$build/app"
status=0
timeout 300 wine brenk_data_page_test.exe || status=$?
# Wine's processes end before the display goes away.
wineserver -w 2>/dev/null || true
exit "$status"
