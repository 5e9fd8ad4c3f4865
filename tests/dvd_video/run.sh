#!/usr/bin/env bash
# A real DVD-Video folder, mastered by the engine, read by libdvdread: ffmpeg makes a PAL
# MPEG-2 stream, dvdauthor a VIDEO_TS with one title of four chapters; `rvkit image --dvd`
# masters it with the DVD flags (UDF and ISO 9660, DVD-Video placement); lsdvd must see the
# title, its chapters and cells, and every title set must lie where its IFO files say.
#
#   tests/dvd_video/run.sh LINUX_BUILD_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?linux build dir}" && pwd)
work=$build/dvd-video
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1

fail() {
  echo "FAIL dvd-video: $*"
  exit 1
}

for t in ffmpeg dvdauthor lsdvd; do
  command -v "$t" >/dev/null || { echo "SKIP dvd-video: $t is not installed"; exit 0; }
done

ffmpeg -loglevel error -f lavfi -i testsrc=size=720x576:rate=25 \
  -f lavfi -i sine=frequency=440:sample_rate=48000 -t 8 -target pal-dvd -aspect 4:3 title.mpg ||
  fail "ffmpeg could not make the stream"
export VIDEO_FORMAT=PAL
{ dvdauthor -o dvd -t -c 0,2,4,6 title.mpg && dvdauthor -o dvd -T; } >dvdauthor.log 2>&1 ||
  fail "dvdauthor: $(tail -n 1 dvdauthor.log)"
mkdir -p dvd/AUDIO_TS

"$build/tools/rvkit" image movie.iso --dvd --label MOVIE dvd/VIDEO_TS dvd/AUDIO_TS >rvkit.log 2>&1 ||
  fail "rvkit image: $(tail -n 1 rvkit.log)"

lsdvd -c -x movie.iso >lsdvd.txt 2>lsdvd.err || fail "lsdvd could not read the image"
grep -q '^Disc Title: MOVIE' lsdvd.txt || fail "lsdvd: no disc title"
grep -q 'Title: 01, Length: 00:00:08.000 Chapters: 04, Cells: 04' lsdvd.txt ||
  fail "lsdvd: title 1 is not 8 s with 4 chapters and 4 cells: $(grep 'Title: 01' lsdvd.txt)"
[ "$(grep -c 'Chapter: 0[1-4], Length' lsdvd.txt)" = 4 ] || fail "lsdvd: not four chapters"

/usr/bin/python3 "$here/check_placement.py" movie.iso >placement.txt 2>&1 ||
  fail "placement: $(tail -n 1 placement.txt)"
echo "PASS dvd-video: lsdvd reads 1 title, 4 chapters; $(head -n 1 placement.txt)"
