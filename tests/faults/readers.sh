# Shared by the fault scripts: reading a virtual disc back by the independent readers.
# Expects $vdrive (the vdrive tool), $work (a scratch folder) and $work/s1/FIRST.TXT (the
# first session's file).

# Last session's start of a disc, by vdrive info.
last_start() {
  "$vdrive" info "$1" | sed -nE 's/^session [0-9]+: .*blocks ([0-9]+)-([0-9]+).*/\1 \2/p' |
    awk '$1 != $2 { s = $1 } END { print s }'
}

readers_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# Whether block 16 of IMAGE is all zeros: a failed first recording on a write-once disc
# left its reserved track padded.
block16_blank() {
  [ "$(dd if="$1" bs=2048 skip=16 count=1 2>/dev/null | tr -d '\0' | wc -c)" -eq 0 ]
}

# Runs xorriso with ARGS on DISC seen as the Linux drive /dev/sr0 through the SG shim.
xorriso_from_drive() {  # DISC ARGS...
  local disc=$1 build state="$work/sg" rc=0
  shift
  build=$(cd "$(dirname "$vdrive")/.." && pwd)
  "$readers_root/scripts/vdrive-sg.sh" start "$build" "$state" --drive "/dev/sr0,/dev/sg0=$disc" \
    >/dev/null 2>&1 || return 1
  "$readers_root/scripts/vdrive-sg.sh" run "$build" "$state" timeout 120 \
    xorriso -abort_on NEVER -osirrox on "$@" >/dev/null 2>&1 || rc=$?
  "$readers_root/scripts/vdrive-sg.sh" stop "$state" >/dev/null 2>&1
  return $rc
}

# Reads FILE (a name at the root) from the last session of DISC by xorriso and isoinfo and
# compares it with SOURCE.
reads_back() {
  local disc=$1 name=$2 source=$3 img="$work/check.iso"
  rm -f "$img" "$work/x.out" "$work/i.out"
  "$vdrive" export "$disc" "$img" --disc >/dev/null 2>&1 || return 1
  local start
  start=$(last_start "$disc")
  # The session is chosen before the image is opened: xorriso then never reads the first
  # session, which a failed first recording on a write-once disc leaves unreadable.
  if block16_blank "$img"; then
    # An image without a volume at block 16 is blank media to xorriso, which then loads
    # no later session: it reads the disc as a drive, from its table of contents.
    xorriso_from_drive "$disc" -load sbsector "$start" -indev /dev/sr0 -joliet on \
      -extract "/$name" "$work/x.out"
  else
    xorriso -abort_on NEVER -osirrox on -load sbsector "$start" -indev "$img" -joliet on \
      -extract "/$name" "$work/x.out" >/dev/null 2>&1
  fi
  cmp -s "$work/x.out" "$source" || { echo "xorriso"; return 1; }
  # Joliet where the session has it (CD), else the ISO 9660 tree.
  isoinfo -T "$start" -i "$img" -J -x "/$name;1" >"$work/i.out" 2>/dev/null ||
    isoinfo -T "$start" -i "$img" -x "/$name;1" >"$work/i.out" 2>/dev/null
  cmp -s "$work/i.out" "$source" || { echo "isoinfo"; return 1; }
  return 0
}

# The first session's file FIRST.TXT by pycdlib and 7z (or that of session N, or its file
# NAME, compared with SOURCE).
first_reads_back() {  # DISC [N [NAME SOURCE]]
  local disc=$1 session=${2:-1} name=${3:-FIRST.TXT} source=${4:-$work/s1/FIRST.TXT}
  local img="$work/first.iso"
  rm -f "$img" "$work/p.out" "$work/z.out"
  # An overwritable disc keeps one session, rewritten in place: the disc is that session.
  "$vdrive" export "$disc" "$img" --session "$session" >/dev/null 2>&1 ||
    "$vdrive" export "$disc" "$img" --disc >/dev/null 2>&1 || return 1
  /usr/bin/python3 - "$img" "$work/p.out" "$name" <<'EOF' >/dev/null 2>&1 || { echo pycdlib; return 1; }
import sys, pycdlib
iso = pycdlib.PyCdlib()
iso.open(sys.argv[1])
if iso.has_joliet():
    iso.get_file_from_iso(sys.argv[2], joliet_path="/" + sys.argv[3] + ";1")
else:
    iso.get_file_from_iso(sys.argv[2], iso_path="/" + sys.argv[3] + ";1")
EOF
  cmp -s "$work/p.out" "$source" || { echo pycdlib; return 1; }
  7z e -so "$img" "$name" >"$work/z.out" 2>/dev/null
  cmp -s "$work/z.out" "$source" || { echo 7z; return 1; }
  return 0
}

# Records SOURCE onto DISC with a not-ready period from the command SELECTOR picks on, and
# kills the recording (SIGKILL) while it waits there (at most 3 s on). Sets killed_how
# ("killed", or "exited" when it ended first) and killed_rc (its exit status).
record_killed() {  # DISC OUT SOURCE SELECTOR
  local disc=$1 pid
  echo "$4,not-ready=1000000" >"$disc.faults"
  RVKIT_VDRIVES="$disc" "$rvkit" record D: "$3"/* -q >"$2" 2>&1 &
  pid=$!
  for _ in $(seq 30); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  killed_how=exited
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    killed_how=killed
  fi
  killed_rc=0
  wait "$pid" 2>/dev/null || killed_rc=$?
  rm -f "$disc.faults"
}
