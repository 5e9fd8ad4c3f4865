#!/usr/bin/env bash
# Starts and stops vdrive-sgd, the daemon behind the vdrive SG device shim, and prints the
# environment under which programs see its drives as Linux SCSI CD/DVD devices.
#
#   scripts/vdrive-sg.sh start BUILD_DIR STATE_DIR --drive /dev/sr0,/dev/sg0=DISC [...] [--log F]
#       starts the daemon (discs made with `vdrive create`), prints `export ...` lines
#   scripts/vdrive-sg.sh env BUILD_DIR STATE_DIR     prints the export lines again
#   scripts/vdrive-sg.sh run BUILD_DIR STATE_DIR CMD [ARGS...]   runs one command under them
#   scripts/vdrive-sg.sh control BUILD_DIR STATE_DIR eject|close|flush|load DRIVE [DISC]
#       operator actions on drive number DRIVE (0 = the first --drive)
#   scripts/vdrive-sg.sh stop STATE_DIR              stops the daemon (discs are flushed)
#   scripts/vdrive-sg.sh --help                      this text
#
# STATE_DIR may lie anywhere: its `socket` is a link to the socket in a private folder the
# daemon makes under $XDG_RUNTIME_DIR, $TMPDIR or /tmp, where a socket's path fits.
#
# Example:  eval "$(scripts/vdrive-sg.sh start BUILD_DIR /tmp/vsg --drive /dev/sr0=cd.vd)"
#           wodim dev=/dev/sr0 -atip; scripts/vdrive-sg.sh stop /tmp/vsg
set -euo pipefail

# Where the daemon and the preload library lie, relative to this script, once installed
# (filled in by the build for the installed `vdrive-sg`, which then takes no BUILD_DIR).
installed_daemon='' installed_library=''

# The text above, as the installed script or this one names itself.
help_text() {
  sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//' |
    if [ -n "$installed_daemon" ]; then
      sed -E 's#scripts/vdrive-sg\.sh ([a-z]+) BUILD_DIR#vdrive-sg \1#; s#scripts/vdrive-sg\.sh#vdrive-sg#g'
    else
      cat
    fi
}

usage() {
  help_text >&2
  exit 2
}

here=$(cd "$(dirname "$(readlink -f "$0")")" && pwd)

library() {
  local lib
  if [ -n "$installed_library" ]; then
    lib=$(cd "$here/$installed_library" 2>/dev/null && pwd)/libvdrive-sg.so
  else
    lib=$(cd "$1" && pwd)/vdrive/sg/libvdrive-sg.so
  fi
  [ -f "$lib" ] || { echo "vdrive-sg: $lib not built" >&2; exit 1; }
  echo "$lib"
}

daemon_program() {
  if [ -n "$installed_daemon" ]; then
    echo "$here/$installed_daemon/vdrive-sgd"
  else
    echo "$1/vdrive/sg/vdrive-sgd"
  fi
}

# Clears what a daemon that died without stopping left: its socket's folder and the link.
clear_stale() {
  local target folder
  if target=$(readlink "$1/socket" 2>/dev/null); then
    folder=$(dirname "$target")
    case $(basename "$folder") in
      vdrive-sg.*) rm -f "$target"; rmdir "$folder" 2>/dev/null || true ;;
    esac
  fi
  rm -f "$1/socket" "$1/pid"
}

print_env() {
  local lib dir
  lib=$(library "$1")
  dir=$(cd "$2" && pwd)
  echo "export VDRIVE_SG_DIR='$dir'"
  echo "export LD_PRELOAD='$lib${LD_PRELOAD:+:$LD_PRELOAD}'"
}

cmd=${1:-}
[ -n "$cmd" ] || usage
shift
case "$cmd" in
  --help | -h | help) help_text; exit 0 ;;
esac
# The installed script has its helpers at fixed places: an empty BUILD_DIR stands in.
if [ -n "$installed_daemon" ] && [ "$cmd" != stop ]; then
  set -- "" "$@"
fi
case "$cmd" in
  start)
    [ $# -ge 3 ] || usage
    build=$1 dir=$2
    shift 2
    daemon=$(daemon_program "$build")
    [ -x "$daemon" ] || { echo "vdrive-sg.sh: $daemon not built" >&2; exit 1; }
    mkdir -p "$dir"
    if [ -f "$dir/pid" ] && kill -0 "$(cat "$dir/pid")" 2>/dev/null; then
      echo "vdrive-sg.sh: a daemon already serves $dir" >&2
      exit 1
    fi
    clear_stale "$dir"
    # The daemon itself must not load the shim.
    env -u LD_PRELOAD "$daemon" --dir "$dir" "$@" </dev/null >>"$dir/daemon.log" 2>&1 &
    for _ in $(seq 1 100); do
      [ -S "$dir/socket" ] && [ -f "$dir/pid" ] && break
      kill -0 $! 2>/dev/null || { cat "$dir/daemon.log" >&2; exit 1; }
      sleep 0.05
    done
    [ -S "$dir/socket" ] || { echo "vdrive-sg.sh: daemon did not start" >&2; exit 1; }
    print_env "$build" "$dir"
    ;;
  env)
    [ $# -eq 2 ] || usage
    print_env "$1" "$2"
    ;;
  run)
    [ $# -ge 3 ] || usage
    build=$1 dir=$2
    shift 2
    eval "$(print_env "$build" "$dir")"
    exec "$@"
    ;;
  control)
    [ $# -ge 4 ] || usage
    build=$1 dir=$2
    shift 2
    exec env -u LD_PRELOAD "$(daemon_program "$build")" --dir "$dir" --control "$@"
    ;;
  stop)
    [ $# -eq 1 ] || usage
    dir=$1
    [ -f "$dir/pid" ] || { clear_stale "$dir"; exit 0; }
    pid=$(cat "$dir/pid")
    kill -TERM "$pid" 2>/dev/null || { clear_stale "$dir"; exit 0; }
    for _ in $(seq 1 200); do
      kill -0 "$pid" 2>/dev/null || exit 0
      sleep 0.05
    done
    echo "vdrive-sg.sh: daemon $pid did not stop" >&2
    exit 1
    ;;
  *) usage ;;
esac
