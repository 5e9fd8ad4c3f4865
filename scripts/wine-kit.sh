# Sourced by the scripts that run the program from a kit disc under Wine, as a user meets it:
# a virtual disc whose first session is the disc kit, and a Wine prefix whose drive E: is a
# CD-ROM drive holding the kit's files, the recorder reached through the engine's own 9x
# driver (route 13, vdrive's rvvxd.vxd) in Windows 98 SE mode.
# Expects $rvkit, $vdrive (the Linux tools), $kit (the kit folder), $mingw (the Windows
# build) and $work (a scratch folder).

winpath() { echo "Z:${1//\//\\}"; }

# kit_disc DISC MEDIA [close [CREATE_OPTION...]]: DISC (a .vd path) whose first session is the
# kit, left appendable, or closed with "close"; further options go to `vdrive create`.
kit_disc() {
  local disc=$1 media=$2 close=${3:-} layout=--dvd
  shift 3 2>/dev/null || shift $#
  [[ $media == cd-* ]] && layout=--cd
  "$rvkit" image "$disc.kit.iso" $layout --label BRENK "$kit"/* >/dev/null || return 1
  rm -f "$disc"
  "$vdrive" create "$disc" --media "$media" "$@" >/dev/null || return 1
  "$vdrive" import "$disc" "$disc.kit.iso" --media "$media" --session ${close:+--close} \
    >/dev/null || return 1
  rm -f "$disc.kit.iso"
}

# kit_prefix FOLDER [VERSION]: the Wine prefix in FOLDER (made once), reporting Windows
# VERSION (win98, Windows 98 SE, unless told), every program on one virtual desktop (so that
# screenshots show the window frames), drive E: a CD-ROM drive with the kit's files, the 9x
# driver stand-in on the library path. Exports WINEPREFIX.
kit_prefix() {
  export WINEPREFIX=$1 WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    DISPLAY= wineboot -i >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine' /v Version /d "${2:-win98}" /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
    wine reg add 'HKLM\Software\Wine\Drives' /v e: /d cdrom /f /reg:64 >/dev/null 2>&1
    wineserver -w
  fi
  rm -rf "$work/e-drive"
  cp -r "$kit" "$work/e-drive"
  ln -sfn "$work/e-drive" "$WINEPREFIX/dosdevices/e:"
  cp "$mingw/vdrive/rvvxd.vxd" "$WINEPREFIX/drive_c/windows/syswow64/rvvxd.vxd"
}

# my_documents FOLDER: the prefix's "My Documents" is FOLDER.
my_documents() {
  local key='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer' value
  value=$(winpath "$1")
  wine reg add "$key\\Shell Folders" /v Personal /d "$value" /f >/dev/null 2>&1
  wine reg add "$key\\User Shell Folders" /v Personal /d "$value" /f >/dev/null 2>&1
}

# keep_wineserver: the prefix's Wine server and its services stay up between the runs of a
# script (each start of a program is then quicker); the script ends it with `wineserver -k`.
keep_wineserver() { wineserver -p; }

# program_exits [SECONDS]: waits until no program of this prefix whose name is Brenk's runs.
program_exits() {
  local limit=$((${1:-60} * 5)) p busy
  for _ in $(seq "$limit"); do
    busy=
    for p in $(pgrep -f 'BRENK\.EXE|Brenk\.exe'); do
      tr '\0' '\n' 2>/dev/null <"/proc/$p/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" && busy=1
    done
    [ -z "$busy" ] && return 0
    sleep 0.2
  done
  return 1
}
