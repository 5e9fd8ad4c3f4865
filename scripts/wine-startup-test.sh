#!/usr/bin/env bash
# The program's start under Wine, as a user meets it: a Wine drive E: whose recorder holds a
# virtual disc whose first session is the disc kit (made with `rvkit image` and
# `vdrive import`, the kit folder's files also being drive E:'s files). Windows 98 SE mode
# through the engine's own 9x driver (route 13, vdrive's rvvxd.vxd): E:\Brenk.exe with no
# parameters installs into the Windows folder's Brenk folder and starts the copy with /D:E:,
# whose wizard shows the drive "(E:) <display name>"; a second launch copies nothing, a newer
# language library is copied, a launcher started from C: exits silently; on CD-R, DVD+R and
# DVD-R kit discs. Then ASPI (route 14, vdrive's WNASPI32.DLL), Windows XP mode with
# RVKIT_VDRIVES (the engine's in-process recorders), and each refusal, the reader one on
# vdrive's DVD-ROM reader model. A screenshot of each step goes to
# MINGW_BUILD_DIR/startup-screenshots/.
#
#   scripts/wine-startup-test.sh MINGW_BUILD_DIR LINUX_BUILD_DIR
# Prints PASS/FAIL lines; exits non-zero when a step failed.
set -uo pipefail
mingw=$(cd "${1:?mingw build dir}" && pwd)
linux=$(cd "${2:?linux build dir}" && pwd)
rvkit=$linux/tools/rvkit
vdrive=$linux/vdrive/vdrive
kit=$mingw/kit
probe=$mingw/app/brenk_window_probe.exe
work=$mingw/wine-startup
shots=$mingw/startup-screenshots
for f in "$kit/Brenk.exe" "$kit/Autorun.inf" "$probe" "$mingw/vdrive/rvvxd.vxd" \
         "$mingw/vdrive/WNASPI32.DLL" "$rvkit" "$vdrive"; do
  [ -e "$f" ] || { echo "FAIL setup: $f not built"; exit 1; }
done
command -v Xvfb >/dev/null || { echo "FAIL setup: Xvfb missing"; exit 1; }
command -v import >/dev/null || { echo "FAIL setup: ImageMagick's import missing"; exit 1; }
rm -rf "$work" "$shots"
mkdir -p "$work" "$shots"

failures=0
pass() { echo "PASS $*"; }
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# A private headless display; Wine's server is ended before it goes.
. "$(dirname "$0")/private-display.sh"
before_display_stops='wineserver -k >/dev/null 2>&1'
private_display wine-startup-test 1024x768
export WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="

# ---- Discs -------------------------------------------------------------------------------

# The kit discs and prefixes (kit_disc, kit_prefix, winpath).
. "$(dirname "$0")/wine-kit.sh"

# named_disc NAME MEDIA [close]: $work/NAME.vd, a disc whose first session is the kit (left
# appendable, or closed).
named_disc() { kit_disc "$work/$1.vd" "$2" "${3:-}" || { fail "$1: kit disc"; return 1; }; }

# ---- Prefixes ----------------------------------------------------------------------------

# use_prefix VERSION: one prefix per Windows version, every program on one virtual desktop
# (so that the screenshots show the window frames), drive E: a CD-ROM drive holding the
# kit's files.
use_prefix() {
  kit_prefix "$work/prefix-$1" "$1"
  syswow=$WINEPREFIX/drive_c/windows/syswow64
  installed=$WINEPREFIX/drive_c/windows/Brenk
  # The 9x driver stand-in only where a step puts it (with_vxd).
  rm -f "$syswow/rvvxd.vxd"
}

# The 9x driver stand-in, on the library path, or not.
with_vxd() { cp "$mingw/vdrive/rvvxd.vxd" "$syswow/rvvxd.vxd"; }
without_vxd() { rm -f "$syswow/rvvxd.vxd"; }

shot() { import -window root "$shots/$1.png" 2>/dev/null || true; }

# expect_window NAME PATTERN...: the program's message box appears; its texts match every
# pattern (extended regular expressions, in the probe's report); screenshot; then closed.
# The window looked for is the one captioned $caption (the message box's " Brenk").
caption=" Brenk"
expect_window() {
  local name=$1
  shift
  local report=$work/$name.probe
  wine "$probe" wait "$caption" 60000 2>/dev/null | tr -d '\r' >"$report"
  shot "$name"
  local ok=1
  grep -q '^timeout' "$report" && ok=0
  for pattern in "$@"; do
    grep -Eq -- "$pattern" "$report" || ok=0
  done
  wine "$probe" close "$caption" >/dev/null 2>&1
  if [ $ok = 1 ]; then
    pass "$name: $( (grep '^text 1312 ' "$report"; grep '^text 31433 ' "$report"; grep '^text' "$report") | head -n 1 | cut -d' ' -f3-)"
  else
    fail "$name: $(tr '\n' '|' <"$report")"
  fi
  wineserver -w
}

# expect_wizard NAME PATTERN...: the wizard's sheet (captioned "Brenk") appears on its
# welcome page, with the drive line and the patterns; screenshot; then cancelled.
wizard="Brenk"
expect_wizard() {
  local saved=$caption
  caption=$wizard
  expect_window "$@" '^text 1280 Welcome !$' '^text [0-9]+ Select an action and then click Next\.$'
  caption=$saved
}

# Starts a program of the prefix in the background, with the environment given.
start() { (cd "$work" && env "$@" </dev/null >/dev/null 2>&1 &); }

stamp() { stat -c '%n %Y %s' "$installed"/* 2>/dev/null | sed "s|$installed/||"; }

# ---- Windows 98 SE, the 9x driver (route 13) -------------------------------------------

# launcher_runs MEDIA: the launcher from E: on a kit disc of that medium.
launcher_runs() {
  local media=$1 name=win98-$1
  named_disc "$name" "$media" || return
  use_prefix win98
  with_vxd
  rm -rf "$installed"
  local discs
  discs=$(winpath "$work/$name.vd")
  start VDRIVE_VXD_DISCS="$discs" wine 'E:\Brenk.exe'
  # The launcher's splash names the file it copies; its lines name the engine's route.
  local report=$work/$name-splash.probe
  wine "$probe" splash - 60000 2>/dev/null | tr -d '\r' >"$report"
  shot "$name-splash"
  if grep -aq '^text 1021 Initializing\.\.\. (BRENK\.EXE)$' "$report" &&
     grep -aq '^text 1044 Version 2\.0\.[0-9]\{3\} - English$' "$report" &&
     grep -aq '^text 1022 - RvKit .* for Windows via RvVXD\.vxd' "$report"; then
    pass "$name: splash while copying: $(grep -a '^text' "$report" | cut -d' ' -f3- | tr '\n' '|')"
  else
    fail "$name: splash: $(tr '\n' '|' <"$report")"
  fi
  expect_wizard "$name-first-launch" '^text [0-9]+ \(E:\) Brenk VDRIVE RW$' '^splash closed' \
    '^program .*\\windows\\Brenk\\BRENK\.EXE$'
  local want
  for want in BRENK.EXE Brenk_S.dll Brenk_G.dll Brenk_I.dll Brenk_F.dll; do
    [ -f "$installed/$want" ] || fail "$name: $want not installed"
  done
  cmp -s "$installed/BRENK.EXE" "$kit/Brenk.exe" || fail "$name: the installed program differs"

  # The same build again: nothing is copied.
  local before after
  before=$(stamp)
  sleep 1
  start VDRIVE_VXD_DISCS="$discs" wine 'E:\Brenk.exe'
  expect_wizard "$name-second-launch" '^text [0-9]+ \(E:\) Brenk VDRIVE RW$'
  after=$(stamp)
  if [ "$before" = "$after" ]; then pass "$name: second launch copied nothing"; else
    fail "$name: second launch copied: $(diff <(echo "$before") <(echo "$after") | tr '\n' ' ')"
  fi

  # A newer language library on the disc: that one is copied, nothing else.
  touch -d '+2 minutes' "$work/e-drive/Brenk_G.dll"
  before=$(stamp)
  start VDRIVE_VXD_DISCS="$discs" wine 'E:\Brenk.exe'
  expect_wizard "$name-newer-language" '^text [0-9]+ \(E:\) Brenk VDRIVE RW$'
  after=$(stamp)
  local changed
  changed=$(diff <(echo "$before") <(echo "$after") | sed -n 's/^> \([^ ]*\) .*/\1/p' | tr '\n' ' ')
  if [ "$changed" = "Brenk_G.dll " ]; then pass "$name: the newer Brenk_G.dll alone was copied"; else
    fail "$name: after a newer Brenk_G.dll, copied: '$changed'"
  fi
}

launcher_runs cd-r
launcher_runs dvd+r
launcher_runs dvd-r

# A launcher started from the hard disk exits without a word and copies nothing.
use_prefix win98
with_vxd
mkdir -p "$WINEPREFIX/drive_c/kit"
cp "$kit"/* "$WINEPREFIX/drive_c/kit/"
before=$(stamp)
(cd "$work" && VDRIVE_VXD_DISCS=$(winpath "$work/win98-cd-r.vd") timeout 120 wine 'C:\kit\Brenk.exe' \
  </dev/null >/dev/null 2>&1) &
launcher=$!
if wine "$probe" absent " Brenk" 8000; then
  wait $launcher
  if [ "$(stamp)" = "$before" ]; then pass "win98: a launcher from C: exits silently and copies nothing"; else
    fail "win98: a launcher from C: copied files"
  fi
else
  shot win98-launcher-from-c
  wine "$probe" close " Brenk" >/dev/null 2>&1
  wait $launcher
  fail "win98: a launcher from C: showed a window"
fi
wineserver -w

# Another instance running (the wizard of the first launch still open): a launcher copies
# nothing, not even a newer language library, but still starts the installed copy.
use_prefix win98
with_vxd
start VDRIVE_VXD_DISCS="$(winpath "$work/win98-cd-r.vd")" wine 'C:\windows\Brenk\BRENK.EXE' /D:E:
if wine "$probe" many "$wizard" 1 60000; then
  touch -d '+5 minutes' "$work/e-drive/Brenk_I.dll"
  before=$(stamp)
  start VDRIVE_VXD_DISCS="$(winpath "$work/win98-cd-r.vd")" wine 'E:\Brenk.exe'
  if wine "$probe" many "$wizard" 2 60000; then
    shot win98-another-instance
    if [ "$(stamp)" = "$before" ]; then
      pass "win98: with another instance running the launcher copies nothing and starts the copy"
    else
      fail "win98: with another instance running the launcher copied files"
    fi
  else
    fail "win98: with another instance running the launcher did not start the copy"
  fi
else
  fail "win98: the installed copy did not start"
fi
wine "$probe" close "$wizard" >/dev/null 2>&1
sleep 1
wine "$probe" close "$wizard" >/dev/null 2>&1
wineserver -w

# The installed program cannot be replaced (its place is taken by a folder): message 428;
# No ends the launcher before anything else is copied.
rm -rf "$installed"
mkdir -p "$installed/BRENK.EXE"
start VDRIVE_VXD_DISCS="$(winpath "$work/win98-cd-r.vd")" wine 'E:\Brenk.exe'
expect_window refusal-swap-build \
  '^text 1312 Error trying to swap build 000 with newer build [0-9]{3}\. Do you want to continue with build 000\?$' \
  '^program E:'
if ls "$installed" | grep -qi '\.dll$'; then fail "refusal-swap-build: libraries copied after No"; fi
rm -rf "$installed"
# The refusals below run the installed copy.
start VDRIVE_VXD_DISCS="$(winpath "$work/win98-cd-r.vd")" wine 'E:\Brenk.exe'
expect_wizard win98-reinstall '^text [0-9]+ \(E:\) Brenk VDRIVE RW$'

# ---- Refusals (Windows 98 SE) -----------------------------------------------------------
program='C:\windows\Brenk\BRENK.EXE'
cd_disc=$(winpath "$work/win98-cd-r.vd")
# Stale scratch files go at every start: "~Rv*.tmp" in the fixed drives' roots and in the
# temporary folder, not in subfolders, nothing else.
temp=$(winepath -u "$(wine cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')" 2>/dev/null)
mkdir -p "$WINEPREFIX/drive_c/sub" "$temp"
scratch=("$WINEPREFIX/drive_c/~Rv1.tmp" "$WINEPREFIX/drive_c/~RvImg.TMP" "$temp/~Rv2.tmp")
kept=("$WINEPREFIX/drive_c/sub/~Rv3.tmp" "$WINEPREFIX/drive_c/~Rv4.txt" "$WINEPREFIX/drive_c/Rv5.tmp")
touch "${scratch[@]}" "${kept[@]}"
start VDRIVE_VXD_DISCS="$cd_disc" wine "$program" /d:E:
expect_window refusal-invalid-parameter '^text 1312 Invalid launch parameter: </d:E:>$'
left=0
for f in "${scratch[@]}"; do [ -e "$f" ] && left=1; done
for f in "${kept[@]}"; do [ -e "$f" ] || left=1; done
if [ $left = 0 ]; then pass "win98: the stale ~Rv*.tmp files were deleted, the others kept"; else
  fail "win98: scratch clean-up: $(ls "$WINEPREFIX/drive_c" "$WINEPREFIX/drive_c/sub" "$temp" | tr '\n' ' ')"
fi
rm -f "${kept[@]}"
# An older Windows (NT 4.0) is refused before the engine starts.
wine reg add 'HKCU\Software\Wine' /v Version /d nt40 /f >/dev/null 2>&1
wineserver -w
start VDRIVE_VXD_DISCS="$cd_disc" wine "$program" /D:E:
expect_window refusal-windows-too-old \
  '^text 1312 This application requires at least Microsoft Windows 98 Second Edition or Microsoft Windows 2000\.$'
wine reg add 'HKCU\Software\Wine' /v Version /d win98 /f >/dev/null 2>&1
wineserver -w
start VDRIVE_VXD_DISCS="$cd_disc" wine "$program" /D:G:
# The wizard's splash stays at least 1.5 s (as the probe, polling, sees it: 1.4 s), and
# goes before the drive message comes.
wine "$probe" splash - 60000 2>/dev/null | tr -d '\r' >"$work/wizard-splash.probe"
visible=$(sed -n 's/^visible_ms //p' "$work/wizard-splash.probe")
if [ -n "$visible" ] && [ "$visible" -ge 1400 ] &&
   grep -q '^text 1022 - RvKit .* for Windows via RvVXD\.vxd' "$work/wizard-splash.probe"; then
  pass "win98: the wizard's splash stayed ${visible} ms: $(grep '^text' "$work/wizard-splash.probe" | cut -d' ' -f3- | tr '\n' '|')"
else
  fail "win98: the wizard's splash: $(tr '\n' '|' <"$work/wizard-splash.probe")"
fi
expect_window refusal-drive-not-found \
  '^text 1312 The drive G: has not been found or it is incompatible\.$' '^splash closed'
start VDRIVE_VXD_DISCS="$(winpath "$work/no-such-disc.vd")" wine "$program" /D:E:
expect_window refusal-not-ready '^text 1312 The drive E: is not ready$' '^splash closed'
named_disc closed-cd-r cd-r close
# The closed disc holds the kit: the launcher installs and starts the copy, which refuses.
start VDRIVE_VXD_DISCS="$(winpath "$work/closed-cd-r.vd")" wine 'E:\Brenk.exe'
expect_window refusal-disc-not-valid \
  '^text 1312 The drive E: does not contain a valid disc for Brenk\.$' '^splash closed'
# Drive E: a DVD-ROM reader (vdrive's reader model) holding the kit disc.
start VDRIVE_VXD_DISCS="dvd-rom=$cd_disc" wine "$program" /D:E:
expect_window refusal-not-a-recorder '^text 1312 The drive E: is not a recorder\.$' '^splash closed'
# No transport starts: no 9x driver and no ASPI layer.
without_vxd
start WINEDLLOVERRIDES="mscoree,mshtml=;wnaspi32=d" wine "$program" /D:E:
expect_window refusal-no-transport '^text 1312 The error [0-9]+ occurred while initializing\.$'

# ---- Windows 98 SE, ASPI (route 14) --------------------------------------------------------
# Without the 9x driver the engine falls back to ASPI, whose drives have no letters
# ("h0t0"): the wizard runs on the first drive ("/D" alone), and a launcher from E: finds no
# drive named E: in the table, so it exits silently (it cannot tell which recorder it came
# from).
without_vxd
cp "$mingw/vdrive/WNASPI32.DLL" "$syswow/WNASPI32.DLL"
start WINEDLLOVERRIDES="mscoree,mshtml=;wnaspi32=n" VDRIVE_ASPI_DISCS="$cd_disc" wine "$program" /D
expect_wizard win98-aspi-wizard '^text [0-9]+ \(h0t0\) Brenk VDRIVE RW$' '^splash closed'
before=$(stamp)
(cd "$work" && WINEDLLOVERRIDES="mscoree,mshtml=;wnaspi32=n" VDRIVE_ASPI_DISCS="$cd_disc" \
  timeout 120 wine 'E:\Brenk.exe' </dev/null >/dev/null 2>&1) &
launcher=$!
if wine "$probe" absent " Brenk" 8000; then
  wait $launcher
  pass "win98-aspi: the launcher from E: exits silently (no drive letters over ASPI)"
else
  shot win98-aspi-launcher
  wine "$probe" close " Brenk" >/dev/null 2>&1
  wait $launcher
  fail "win98-aspi: the launcher from E: showed a window"
fi
rm -f "$syswow/WNASPI32.DLL"
wineserver -w

# ---- Windows XP, virtual recorders (RVKIT_VDRIVES) ---------------------------------------
use_prefix winxp
mkdir -p "$installed"
cp "$kit"/* "$installed/"
# The wizard role on the in-process virtual recorders (type 69, "Device Driver"), "/D" alone:
# the first drive, D:, holding the kit disc.
start RVKIT_VDRIVES="$cd_disc" wine 'C:\windows\Brenk\Brenk.exe' /D
wine "$probe" splash - 60000 2>/dev/null | tr -d '\r' >"$work/winxp-splash.probe"
if grep -q '^text 1022 - RvKit .* for Windows via Device Driver' "$work/winxp-splash.probe"; then
  pass "winxp-vdrives: the wizard's splash: $(grep '^text' "$work/winxp-splash.probe" | cut -d' ' -f3- | tr '\n' '|')"
else
  fail "winxp-vdrives: the wizard's splash: $(tr '\n' '|' <"$work/winxp-splash.probe")"
fi
expect_wizard winxp-vdrives '^text [0-9]+ \(D:\) Brenk VDRIVE RW$' '^splash closed'

echo "startup screenshots: $(find "$shots" -name '*.png' | wc -l) in $shots"
[ "$failures" -eq 0 ]
