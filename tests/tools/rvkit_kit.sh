#!/usr/bin/env bash
# rvkit kit: the wizard's first session as an image and recorded onto a blank disc of every
# recordable medium, left open (a DVD-R incrementally); a disc that is not blank and a kit
# folder that lacks a file are refused, naming what is wrong.
#
#   tests/tools/rvkit_kit.sh RVKIT VDRIVE
set -uo pipefail
# shellcheck source=harness.sh
. "$(dirname "$0")/harness.sh" "$@" rvkit-kit

files=(Brenk.exe Brenk_S.dll Brenk_G.dll Brenk_I.dll Brenk_F.dll Autorun.inf)
kit=$WORK/kit
mkdir -p "$kit"
for f in "${files[@]}"; do head -c $((3000 + ${#f} * 911)) /dev/urandom >"$kit/$f"; done
printf '[autorun]\r\nopen=Brenk.exe\r\nicon=Brenk.exe,0\r\n' >"$kit/Autorun.inf"

# check_files IMAGE [LBA]: every kit file, by its Joliet name, with its contents.
check_files() {
  local image=$1 lba=${2:-0} f
  for f in "${files[@]}"; do
    isoinfo -i "$image" -T "$lba" -J -x "/$f;1" 2>/dev/null | cmp -s - "$kit/$f" ||
      isoinfo -i "$image" -T "$lba" -x "/${f^^};1" 2>/dev/null | cmp -s - "$kit/$f" ||
      fail "$image: /$f is missing or differs"
  done
}

run 0 kit --help
has out "^usage: rvkit kit" "kit --help prints its usage"
run 2 kit
run 2 kit out.iso "$kit" --frobnicate

# As an image, CD (the default) and DVD.
run 0 kit "$WORK/kit.iso" "$kit"
has out "kit.iso: " "the image's size is told"
check_files "$WORK/kit.iso"
isoinfo -d -i "$WORK/kit.iso" | grep -q "Volume id: BRENK" || fail "the kit's label is not BRENK"
run 0 kit "$WORK/kit-dvd.iso" "$kit" --dvd --label KIT2
check_files "$WORK/kit-dvd.iso"

# Onto a blank disc of every recordable medium: one session, the disc still appendable.
for media in cd-r cd-rw dvd-r dvd-rw dvd+r dvd+rw dvd-ram dvd+r-dl dvd-r-dl; do
  disc=$WORK/$media.vd
  "$VDRIVE" create "$disc" --media "$media" >/dev/null
  export RVKIT_VDRIVES=$disc
  run 0 kit D: "$kit" --quiet
  run 0 info D:
  # The engine takes a DVD-RAM that holds data for one it cannot add to.
  [ "$media" = dvd-ram ] || grep -q "^Writable: *yes" "$WORK/out" ||
    fail "$media: the disc is not left open: $(cat "$WORK/out")"
  case $media in
    dvd-rw | dvd+rw | dvd-ram)  # rewritten in place (a DVD-RW after a quick format)
      "$VDRIVE" export "$disc" "$WORK/session.iso" --disc >/dev/null 2>&1 ||
        { fail "$media: vdrive export --disc failed"; continue; }
      check_files "$WORK/session.iso" ;;
    *)
      "$VDRIVE" export "$disc" "$WORK/session.iso" --session 1 >/dev/null 2>&1 ||
        { fail "$media: vdrive export --session 1 failed"; continue; }
      check_files "$WORK/session.iso" \
        "$("$VDRIVE" info "$disc" | sed -nE 's/^session +1: .*blocks ([0-9]+)-.*/\1/p')" ;;
  esac
  rm -f "$WORK/session.iso"
  # The kit is a first session only.
  run 1 kit D: "$kit"
  has err "is not blank" "$media: a disc that holds the kit already is refused"
  rm -f "$disc"
done
unset RVKIT_VDRIVES

# A kit folder without one of its files.
rm "$kit/Brenk_I.dll"
run 1 kit "$WORK/bad.iso" "$kit"
has err "has no Brenk_I.dll" "the missing file is named"
[ ! -e "$WORK/bad.iso" ] || fail "an image was written from an incomplete kit"

if [ $failures -eq 0 ]; then echo "PASS rvkit kit"; else echo "$failures failures"; fi
[ $failures -eq 0 ]
