#!/usr/bin/env bash
# rvkit through its command line, against in-process vdrive recorders (RVKIT_VDRIVES):
# help and usage errors, exit statuses, messages that name the drive and the file, info
# for a person, and two recordings on a DVD-R left open, both readable.
#
#   tests/tools/rvkit_cli.sh RVKIT VDRIVE
set -uo pipefail
# shellcheck source=harness.sh
. "$(dirname "$0")/harness.sh" "$@" rvkit-cli
hasnt() { ! grep -q -- "$2" "$WORK/$1" || fail "$3 ('$2' in $1)"; }

# Help and usage.
run 0 --help
for c in version describe scan drive info record image; do has out "^  $c" "--help lists $c"; done
for o in --close --test --verify --label --mode --eject --times --quiet --verbose --tracks --raw --machine --dvd --cd --start --xa; do
  has out -- "$o" "--help lists $o"
done
for c in version describe scan drive info record image; do
  run 0 "$c" --help
  has out "^usage: rvkit $c" "$c --help prints its usage"
done
run 2 record D: --frobnicate x
has err "unknown option --frobnicate" "an unknown option is named"
has err "^usage: rvkit record" "the usage follows an unknown option"
run 2 frobnicate
run 2 info
run 2 image out.iso --start x src
run 2
# The benchmark looks for the option in the usage.
run 2 record
has err -- "--times" "record's usage names --times"

mkdir -p "$WORK/src/docs" "$WORK/more"
head -c 200000 /dev/urandom >"$WORK/src/docs/a.bin"
echo note >"$WORK/src/b.txt"
head -c 70000 /dev/urandom >"$WORK/more/c.bin"

# A CD-R: a missing source is named and gives 3, the rest is recorded; info for a person
# shows no -1; the closed disc is refused by name.
cd_disc=$WORK/cd.vd
"$VDRIVE" create "$cd_disc" --media cd-r >/dev/null
export RVKIT_VDRIVES=$cd_disc
run 0 info D:
hasnt out -- "-1" "info shows no -1 to a person"
has out "^Sessions: *0, and an empty one open for the next recording" "a blank disc's session count"
run 0 info D: --raw
has out "^Capacity: *-1" "--raw keeps the engine's numbers"
run 3 record D: "$WORK/src" "$WORK/missing.txt"
has err "left out: $WORK/missing.txt: Err:202" "the missing source is named with its status"
has out "sectors recorded on D:" "the result line"
hasnt err $'\r' "no progress bar off a terminal"
hasnt err "D::" "no doubled colon after the drive name"
run 0 record D: --close --quiet "$WORK/more"
[ -s "$WORK/out" ] && fail "--quiet printed: $(cat "$WORK/out")"
run 0 info D:
has out "^Writable: *no (the disc is closed)" "info says the disc is closed"
hasnt out -- "-1" "info of a closed disc shows no -1"
run 1 record D: "$WORK/more"
has err "the disc in D: is closed" "a closed disc is refused as closed"
hasnt err "Err:22" "the refusal is no bare parameter error"
run 1 record Q: "$WORK/more"
has err "no drive Q:" "an unknown drive is named"

# A DVD-R recorded twice without --close: both sessions recorded, the disc left open, and
# the last session holds the files of both.
dvd_disc=$WORK/dvd.vd
"$VDRIVE" create "$dvd_disc" --media dvd-r >/dev/null
export RVKIT_VDRIVES=$dvd_disc
run 0 record D: --label ONE "$WORK/src"
run 0 record D: --verbose --label TWO "$WORK/more"
has err "input flags 0x1130" "an appendable DVD-R is recorded incrementally"
run 0 info D:
has out "^Sessions: *2, and an empty one open for the next recording" "two sessions and an open one"
start=$("$VDRIVE" info "$dvd_disc" | sed -nE 's/^session 2: +closed, blocks ([0-9]+)-.*/\1/p')
if [ -z "$start" ]; then
  fail "no second closed session: $("$VDRIVE" info "$dvd_disc" | tr '\n' ' ')"
elif command -v xorriso >/dev/null; then
  "$VDRIVE" export "$dvd_disc" "$WORK/dvd.iso" --disc >/dev/null
  xorriso -abort_on NEVER -osirrox on -indev "$WORK/dvd.iso" -load sbsector "$start" \
    -extract / "$WORK/back" >/dev/null 2>&1
  a=$(find "$WORK/back" -iname a.bin | head -n 1)
  c=$(find "$WORK/back" -iname c.bin | head -n 1)
  cmp -s "$a" "$WORK/src/docs/a.bin" || fail "the first session's file is not in the second"
  cmp -s "$c" "$WORK/more/c.bin" || fail "the second session's file differs"
fi

# Sources the walk cannot take are listed at the end with their reasons and give 3: a
# folder that cannot be read (by another user: root reads everything), a folder link back
# up the tree (listed once, nothing below it), a path longer than the engine's 511 bytes.
mkdir -p "$WORK/odd/ok" "$WORK/odd/locked"
echo fine >"$WORK/odd/ok/f.txt"
echo hidden >"$WORK/odd/locked/h.txt"
ln -s .. "$WORK/odd/ok/up"
deep=$WORK/odd/deep
while [ ${#deep} -lt 560 ]; do deep=$deep/$(printf 'd%.0s' $(seq 60)); done
mkdir -p "$deep"
echo z >"$deep/z.txt"
chmod 000 "$WORK/odd/locked"
odd_disc=$WORK/odd.vd
"$VDRIVE" create "$odd_disc" --media cd-r >/dev/null
export RVKIT_VDRIVES=$odd_disc
as_other=()
locked_checked=1
if [ "$(id -u)" = 0 ]; then
  if command -v setpriv >/dev/null; then
    chmod 755 "$WORK"
    chmod 666 "$odd_disc"
    as_other=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  else
    locked_checked=0
  fi
fi
"${as_other[@]}" "$RVKIT" record D: "$WORK/odd" >"$WORK/out" 2>"$WORK/err" </dev/null
got=$?
[ "$got" = 3 ] || fail "record of unreadable, looping and deep sources: exit $got, expected 3: $(tail -n 3 "$WORK/err")"
[ $locked_checked = 1 ] && has err "left out: $WORK/odd/locked/: Err:203" "an unreadable folder is left out"
has err "left out: $WORK/odd/ok/up/: the folder is one of the folders it lies in" "the loop is named"
[ "$(grep -c "odd/ok/up" "$WORK/err")" = 1 ] || fail "the loop is listed more than once"
has err "left out: $deep/z.txt: the path is longer than 511 bytes" "an overlong path is named"
tail -n 1 "$WORK/err" | grep -q "sources were left out$" || fail "the count does not end the list: $(tail -n 1 "$WORK/err")"
has out "sectors recorded on D:" "the rest is recorded"
chmod 755 "$WORK/odd/locked"

# An image: written, then a missing source gives 3.
run 0 image "$WORK/x.iso" --cd "$WORK/src"
has out "x.iso: [0-9]* sectors of 2048 bytes" "image's result line"
run 3 image "$WORK/y.iso" "$WORK/src" "$WORK/missing.txt"
has err "left out: $WORK/missing.txt: Err:202" "image names the missing source"

[ $failures = 0 ] && echo "PASS rvkit command line" && exit 0
exit 1
