#!/usr/bin/env bash
# Runs the Windows UI test (every dialog in every language, clipping checks, screenshots)
# under Wine on a private headless X display.
#   scripts/run-ui-tests.sh [BUILD_DIR]     (default: build/mingw)
# Screenshots go to BUILD_DIR/ui-screenshots/<language>/. Exits non-zero on any fault.
#
# The texts are measured and drawn in fixed fonts, whatever else the machine has installed:
# Wine's own faces (fonts-wine: "MS Sans Serif", the bitmap face of the dialogs, Tahoma
# for "MS Shell Dlg", Marlett for the caption buttons) and DejaVu Sans standing in for
# Verdana (the wizard's titles), which has Verdana's wide letters. Fontconfig offers Wine no
# other font (else a missing face becomes whatever fontconfig finds first, DejaVu Sans on a
# bare Debian, a seventh wider than "MS Sans Serif"), and the prefix is made anew whenever
# this font setup changes.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/mingw}
build=$(cd "$build" && pwd)
exe=$build/app/brenk_ui_test.exe
out=$build/ui-screenshots
[[ -f $exe ]] || { echo "run-ui-tests: $exe not built" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "run-ui-tests: Xvfb missing (scripts/install-deps.sh)" >&2; exit 2; }
command -v wine >/dev/null || { echo "run-ui-tests: wine missing (scripts/install-deps.sh)" >&2; exit 2; }

wine_fonts=/usr/share/wine/fonts
dejavu=/usr/share/fonts/truetype/dejavu
required=("$wine_fonts/sserife.fon" "$wine_fonts/tahoma.ttf" "$wine_fonts/tahomabd.ttf"
          "$wine_fonts/marlett.ttf" "$dejavu/DejaVuSans.ttf" "$dejavu/DejaVuSans-Bold.ttf")
for f in "${required[@]}"; do
    [[ -f $f ]] || { echo "run-ui-tests: font $f missing (scripts/install-deps.sh)" >&2; exit 2; }
done
# Stand-ins for faces that Windows has and Debian does not: "face=stand-in face".
substitutes=("Verdana=DejaVu Sans" "Verdana Bold=DejaVu Sans"
             "MS Shell Dlg=Tahoma" "MS Shell Dlg 2=Tahoma")

# Wine and fontconfig see only what is set here: a C locale (English, code page 1252),
# 96 dots per inch, and a fontconfig configuration without any font folder.
unset LANGUAGE FONTCONFIG_PATH FONTCONFIG_SYSROOT
export LC_ALL=C.UTF-8 LANG=C.UTF-8
fontconfig=$build/wine-ui-fontconfig
mkdir -p "$fontconfig/cache"
cat >"$fontconfig/fonts.conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <cachedir>$fontconfig/cache</cachedir>
</fontconfig>
EOF
export FONTCONFIG_FILE=$fontconfig/fonts.conf
export WINEDEBUG=-all WINEPREFIX=$build/wine-ui WINEDLLOVERRIDES="mscoree,mshtml="

# What the prefix's fonts depend on; a prefix made for another setup is made anew (Wine
# keeps the fonts it once found in the prefix's registry).
setup=$( {
    echo "setup 1"
    wine --version 2>/dev/null || true
    printf '%s\n' "${substitutes[@]}"
    for f in "${required[@]}" "$wine_fonts"/*; do [[ -f $f ]] && stat -c '%n %s %Y' "$f"; done
} | sha256sum | cut -d' ' -f1)

. "$root/scripts/private-display.sh"
private_display run-ui-tests 1280x1024

if [[ ! -f $WINEPREFIX/.font-setup || $(cat "$WINEPREFIX/.font-setup") != "$setup" ]]; then
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || true
    # Debian's Wine never reads its own fonts where fonts-wine puts them: the prefix's font
    # folder gets them, with the stand-ins.
    cp "$wine_fonts"/* "$dejavu/DejaVuSans.ttf" "$dejavu/DejaVuSans-Bold.ttf" \
        "$WINEPREFIX/drive_c/windows/Fonts/"
    reg_add() {
        wine reg add "$@" /f /reg:64 >/dev/null 2>&1 ||
            { echo "run-ui-tests: could not set $1 $3 in the prefix" >&2; exit 1; }
    }
    for s in "${substitutes[@]}"; do
        reg_add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
            /v "${s%%=*}" /d "${s#*=}"
    done
    reg_add 'HKCU\Software\Wine\Fonts' /v LogPixels /t REG_DWORD /d 96
    reg_add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' \
        /v LogPixels /t REG_DWORD /d 96
    wineserver -w
    echo "$setup" >"$WINEPREFIX/.font-setup"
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
