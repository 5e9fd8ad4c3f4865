#!/usr/bin/env bash
# The main job on its embedded default: a virtual recorder holding a blank disc.
# Installs what it needs, builds, then shows the engine, the recorder and the disc.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$(nproc)" >/dev/null

bin=build/linux
work=build/run
mkdir -p "$work"
disc="$work/blank-cd-r.vdisc"

"$bin/tools/rvkit" version

if [ -x "$bin/vdrive/vdrive" ]; then
  [ -f "$disc" ] || "$bin/vdrive/vdrive" create "$disc" --media cd-r
  echo
  echo "Virtual recorder disc: $disc"
  "$bin/vdrive/vdrive" info "$disc"
fi
