#!/usr/bin/env bash
# Runs the Windows UI test (every dialog in every language, clipping checks, screenshots)
# under Wine on a private headless X display.
#   scripts/run-ui-tests.sh [BUILD_DIR]     (default: build/mingw)
# Screenshots go to BUILD_DIR/ui-screenshots/<language>/. Exits non-zero on any fault.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/mingw}
build=$(cd "$build" && pwd)
exe=$build/app/brenk_ui_test.exe
out=$build/ui-screenshots
[[ -f $exe ]] || { echo "run-ui-tests: $exe not built" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "run-ui-tests: Xvfb missing (apt-get install -y xvfb)" >&2; exit 2; }
command -v wine >/dev/null || { echo "run-ui-tests: wine missing" >&2; exit 2; }

# A free display number: no lock file and no socket.
display=91
while [[ -e /tmp/.X$display-lock || -e /tmp/.X11-unix/X$display ]]; do display=$((display + 1)); done

Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
cleanup() {
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 50); do
    [[ -e /tmp/.X11-unix/X$display ]] && break
    sleep 0.1
done

export DISPLAY=:$display WINEDEBUG=-all WINEPREFIX=$build/wine-ui WINEDLLOVERRIDES="mscoree,mshtml="
if [[ ! -d $WINEPREFIX ]]; then
    wineboot -i >/dev/null 2>&1 || true
fi
rm -rf "$out"
mkdir -p "$out"
# A Wine virtual desktop draws every window frame itself, so the screenshots show the
# captions; the test writes its verdict to result.txt.
(cd "$build/app" && timeout 900 wine explorer /desktop=brenk-ui,1280x1024 brenk_ui_test.exe \
    "$(winepath -w "$out")") || true
wineserver -w 2>/dev/null || true
count=$(find "$out" -name '*.png' | wc -l)
echo "run-ui-tests: $count screenshots in $out"
if [[ ! -f $out/result.txt ]]; then
    echo "run-ui-tests: FAILED (no result)" >&2
    exit 1
fi
cat "$out/result.txt"
if ! head -1 "$out/result.txt" | grep -q '^PASS'; then
    echo "run-ui-tests: FAILED" >&2
    exit 1
fi
