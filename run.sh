#!/usr/bin/env bash
# The wizard as a user meets it, on a virtual recorder: installs what it needs, builds the
# Windows program, its disc kit and the Linux tools, makes a virtual CD-R whose first session
# is the kit, gives it to a Wine prefix (Windows 98 SE mode) as drive E: and starts
# E:\Brenk.exe as Autorun would. With a display the wizard runs on it for you; without one
# it runs on a private Xvfb display, where a test driver records "My Documents" (a sample
# folder) to the finish page and saves a screenshot of each page. Then the recorded disc is
# read back with xorriso and its files are listed.
#
#   ./run.sh          the wizard
#   ./run.sh --cli    the command-line tool instead: rvkit records a sample folder
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)

scripts/install-deps.sh

# ---- ./run.sh --cli: the main job on the command line --------------------------------------
if [ "${1:-}" = --cli ]; then
  cmake --preset linux >/dev/null
  cmake --build --preset linux -j "$(nproc)" --target rvkit_cli vdrive_cli >/dev/null

  bin=build/linux
  rvkit=$bin/tools/rvkit
  vdrive=$bin/vdrive/vdrive
  work=build/run
  disc=$work/blank-cd-r.vd
  rm -rf "$work"
  mkdir -p "$work/sample/Documents" "$work/sample/Photos"

  # The sample to record: the project's own texts and artwork.
  cp README.md "$work/sample/Documents/"
  cp -r resources/art "$work/sample/Photos/" 2>/dev/null || true

  "$vdrive" create "$disc" --media cd-r >/dev/null
  export RVKIT_VDRIVES=$disc

  "$rvkit" version
  echo
  echo "== The recorder"
  "$rvkit" scan
  echo
  echo "== The disc before recording"
  "$rvkit" info D:
  echo
  echo "== Recording $work/sample as a new session"
  "$rvkit" record D: --label BRENK_SAMPLE "$work/sample/Documents" "$work/sample/Photos"
  echo
  echo "== The disc after recording"
  "$rvkit" info D:
  echo
  echo "== Read back by xorriso from the exported session"
  "$vdrive" export "$disc" "$work/session1.iso" --session 1 >/dev/null
  xorriso -indev "$work/session1.iso" -find / -type f 2>/dev/null | sed 's/^/  /'
  exit 0
fi

# ---- ./run.sh: the wizard under Wine ---------------------------------------------------
jobs=$(nproc)
[ "$jobs" -gt 6 ] && jobs=6
echo "== Building the Windows program, its disc kit and the Linux tools"
cmake --preset mingw >/dev/null
cmake --build --preset mingw -j "$jobs" --target brenk_kit brenk_wizard_driver rvvxd >/dev/null
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$jobs" --target rvkit_cli vdrive_cli >/dev/null

mingw=$root/build/mingw
rvkit=$root/build/linux/tools/rvkit
vdrive=$root/build/linux/vdrive/vdrive
kit=$mingw/kit
driver=$mingw/app/brenk_wizard_driver.exe
work=$root/build/run
shots=$work/screenshots
disc=$work/kit-cd-r.vd
rm -rf "$work"
mkdir -p "$work" "$shots"
. scripts/wine-kit.sh

# With a display the user's; without, a private one the driver works on.
interactive=
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then interactive=1; fi
if [ -z "$interactive" ]; then
  . scripts/private-display.sh
  before_display_stops='wineserver -k >/dev/null 2>&1 || true'
  private_display run 1024x768
fi

echo "== A virtual CD-R whose first session is the disc kit: $disc"
kit_disc "$disc" cd-r
"$vdrive" info "$disc" | sed 's/^/  /'
echo "== A Wine prefix in Windows 98 SE mode, drive E: the kit disc's recorder"
kit_prefix "$work/prefix"
# "My Documents" of the prefix: a sample of the project's texts and artwork, in C:.
docs="$WINEPREFIX/drive_c/My Documents"
rm -rf "$docs"
mkdir -p "$docs/Texts" "$docs/Pictures"
cp README.md "$docs/Texts/"
cp vdrive/README.md "$docs/Texts/vdrive notes.md"
cp resources/art/*.py "$docs/Pictures/" 2>/dev/null || true
cp "$mingw"/app/win/art/*.bmp "$docs/Pictures/" 2>/dev/null || true
my_documents "$docs"

export VDRIVE_VXD_DISCS
VDRIVE_VXD_DISCS=$(winpath "$disc")
if [ -n "$interactive" ]; then
  echo "== Starting E:\\Brenk.exe on $DISPLAY (close the wizard to go on)"
  (cd "$work" && wine 'E:\Brenk.exe' </dev/null >"$work/wine.log" 2>&1)
  wineserver -w
else
  echo "== Starting E:\\Brenk.exe on a private display; the driver records \"My Documents\""
  drv() { wine "$driver" "$@" 2>/dev/null | tr -d '\r' | iconv -f CP1252 -t UTF-8; }
  shot() { import -window root "$shots/$1.png" 2>/dev/null || true; }
  (cd "$work" && wine 'E:\Brenk.exe' </dev/null >"$work/wine.log" 2>&1 &)
  stop() { echo "run.sh: $*" >&2; shot failed; exit 1; }
  drv page Brenk 0 120000 >/dev/null || stop "the wizard did not show its welcome page"
  shot 1-welcome
  drv click Brenk 1277 >/dev/null
  drv press Brenk next
  drv page Brenk 3 30000 >/dev/null || stop "no data page"
  for _ in $(seq 600); do drv enabled Brenk next && break; sleep 0.2; done
  shot 2-data
  drv texts Brenk | sed -n 's/^text 1156 /  data page:/p'
  drv press Brenk next
  drv page Brenk 4 30000 >/dev/null || stop "no recording page"
  drv wait-text Brenk 1187 '^\(.+\)$' 60000 >/dev/null && shot 3-recording
  drv page Brenk 5 600000 >/dev/null || stop "no finish page"
  shot 4-finish
  drv texts Brenk | sed -n 's/^text 1250 /  finish page: /p; s/^text 1282 /  /p'
  drv press Brenk finish
  drv gone Brenk 30000 >/dev/null || true
  wineserver -w
  echo "  screenshots: $shots"
fi

echo "== The disc after the wizard"
"$vdrive" info "$disc" | sed 's/^/  /'
read -r session start <<<"$("$vdrive" info "$disc" |
  sed -nE 's/^session +([0-9]+): .*blocks ([0-9]+)-([0-9]+).*/\1 \2 \3/p' |
  awk '$2 != $3 { s = $1 " " $2 } END { print s }')"
if [ "$session" = 1 ]; then
  echo "== The wizard recorded no new session; the disc's first session (the kit) holds"
else
  echo "== Read back by xorriso from session $session (block $start)"
fi
"$vdrive" export "$disc" "$work/session.iso" --session "$session" >/dev/null
xorriso -abort_on NEVER -local_charset UTF-8 -joliet on -indev "$work/session.iso" \
  -load sbsector "$start" -find / -type f -exec lsdl 2>/dev/null | sed 's/^/  /'
