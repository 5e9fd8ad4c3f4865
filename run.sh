#!/usr/bin/env bash
# The main job on its embedded default: a virtual recorder holding a blank CD-R.
# Installs what it needs and builds; then finds the recorder, reads the disc, records a
# sample folder as a new session, and reads the recorded disc back with an independent
# reader.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh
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
