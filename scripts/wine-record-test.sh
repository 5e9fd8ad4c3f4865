#!/usr/bin/env bash
# The Windows build records under Wine: rvkit.exe reaches a vdrive recorder through
# vdrive's ASPI layer (WNASPI32.DLL, the engine's ASPI route), records a folder as a new
# session and a second one after it, and xorriso reads both back with their contents
# checked. Run in the Windows version Wine reports by default and in Windows 98 SE mode,
# where ASPI is the route the engine takes by itself; and in Windows 98 SE mode once more
# through the engine's own 9x driver (route 13), which Wine serves from vdrive's rvvxd.vxd
# beside the program, with the recorder at drive letter E:. Then in the default version
# through the helper route (69) on the in-process recorders of RVKIT_VDRIVES (drive D:).
#
#   scripts/wine-record-test.sh MINGW_BUILD_DIR LINUX_BUILD_DIR
set -uo pipefail
mingw=$(cd "${1:?mingw build dir}" && pwd)
linux=$(cd "${2:?linux build dir}" && pwd)
vdrive=$linux/vdrive/vdrive
work=$mingw/wine-record
rm -rf "$work"
mkdir -p "$work"
cp "$mingw/tools/rvkit.exe" "$mingw/vdrive/WNASPI32.DLL" "$mingw/vdrive/rvvxd.vxd" "$work/"

fail() { echo "FAIL $*"; exit 1; }

# Two sessions' worth of files with contents to compare.
mkdir -p "$work/one/Docs/Deep" "$work/two/More"
head -c 3000000 /dev/urandom >"$work/one/Docs/blob.bin"
echo "first session" >"$work/one/Docs/Deep/note.txt"
head -c 70000 /dev/urandom >"$work/two/More/later.bin"

winpath() { echo "Z:${1//\//\\}"; }

# run_mode NAME VERSION [ROUTE]: one prefix per Windows version; ROUTE aspi (the default),
# vxd (the engine's own 9x driver, Windows 98 SE only) or vdrives (RVKIT_VDRIVES).
run_mode() {
  local name=$1 version=$2 route=${3:-aspi} disc=$work/$1.vd
  export WINEPREFIX=$work/prefix-${version:-default} WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;wnaspi32=n"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    DISPLAY= wineboot -i >/dev/null 2>&1
    [ -n "$version" ] && wine reg add 'HKCU\Software\Wine' /v Version /d "$version" /f >/dev/null 2>&1
    wineserver -w
  fi
  "$vdrive" create "$disc" --media cd-r >/dev/null || fail "$name: vdrive create"
  unset VDRIVE_ASPI_DISCS VDRIVE_VXD_DISCS RVKIT_VDRIVES
  local transport=() device=h0t0 through=ASPI
  if [ "$route" = vdrives ]; then
    export RVKIT_VDRIVES
    RVKIT_VDRIVES=$(winpath "$disc")
    device=D:
    through="the helper route on in-process recorders (RVKIT_VDRIVES)"
  elif [ "$route" = vxd ]; then
    export VDRIVE_VXD_DISCS
    VDRIVE_VXD_DISCS=$(winpath "$disc")
    transport=(env RVKIT_TRANSPORT=13)
    device=E:
    through="the 9x driver (rvvxd.vxd)"
  else
    export VDRIVE_ASPI_DISCS
    VDRIVE_ASPI_DISCS=$(winpath "$disc")
    [ -z "$version" ] && transport=(env RVKIT_TRANSPORT=14)
  fi
  for session in one two; do
    (cd "$work" && "${transport[@]}" wine rvkit.exe record "$device" --label "$name" \
      "$(winpath "$work/$session")" </dev/null >"$work/$name-$session.log" 2>&1) ||
      fail "$name: recording $session: $(tail -n 1 "$work/$name-$session.log")"
  done
  wineserver -w
  "$vdrive" export "$disc" "$work/$name.iso" --disc >/dev/null || fail "$name: export"
  local start
  start=$("$vdrive" info "$disc" | sed -nE 's/^session 2: +closed, blocks ([0-9]+)-.*/\1/p')
  [ -n "$start" ] || fail "$name: no second session on the disc"
  rm -rf "$work/out-$name"
  xorriso -abort_on NEVER -load sbsector "$start" -indev "$work/$name.iso" -osirrox on \
    -extract / "$work/out-$name" >/dev/null 2>&1
  cmp -s "$work/out-$name/one/Docs/blob.bin" "$work/one/Docs/blob.bin" ||
    fail "$name: the first session's file is not in the last session"
  cmp -s "$work/out-$name/one/Docs/Deep/note.txt" "$work/one/Docs/Deep/note.txt" ||
    fail "$name: the nested file differs"
  cmp -s "$work/out-$name/two/More/later.bin" "$work/two/More/later.bin" ||
    fail "$name: the second session's file differs"
  echo "PASS $name: two sessions recorded through $through and read back"
}

run_mode default ""
run_mode win98 win98
run_mode win98-vxd win98 vxd
run_mode default-vdrives "" vdrives
