#!/usr/bin/env bash
# Drives the bash completion functions as bash does (COMP_WORDS, COMP_CWORD) on a few
# lines: rvkit's commands, a command's options, --mode's values, drive names from
# RVKIT_VDRIVES (and after the colon bash splits them at), vdrive's media kinds, and with
# the installed vdrive-sg its commands and operator actions.
#   tests/package/completion.sh COMPLETION_DIR RVKIT VDRIVE [VDRIVE_SG]
set -uo pipefail
dir=${1:?folder of the completion files} rvkit=${2:?rvkit} vdrive=${3:?vdrive}
vdrive_sg=${4:-}
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
# shellcheck source=/dev/null
. "$dir/rvkit"
# shellcheck source=/dev/null
. "$dir/vdrive"
# shellcheck source=/dev/null
. "$dir/vdrive-sg"

# complete FUNCTION WORD...: the line's words with the cursor in the last one; the
# candidates end up sorted in $got, one line each.
complete_line() {
  local function=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  "$function"
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
  got=${got% }
}
# check WANT DESCRIPTION FUNCTION WORD...
check() {
  local want=$1 what=$2
  shift 2
  complete_line "$@"
  [ "$got" = "$want" ] || fail "$what: got '$got', expected '$want'"
}

check "image info" "commands starting with i" _rvkit "$rvkit" i
check "scan" "one command" _rvkit "$rvkit" sc
check "--close" "record's options" _rvkit "$rvkit" record D: --cl
check "--machine" "info's options" _rvkit "$rvkit" info D: --ma
check "raw16 raw96" "values of --mode" _rvkit "$rvkit" record D: --mode raw
check "--help --version" "the main options" _rvkit "$rvkit" --
disc=$(mktemp "${TMPDIR:-/tmp}/completion.XXXXXX")
trap 'rm -f "$disc"' EXIT
export RVKIT_VDRIVES="$disc:dvd-rom=$disc:$disc"
check "D: E: F:" "drives of RVKIT_VDRIVES" _rvkit "$rvkit" drive ""
check "E:" "a drive by its letter" _rvkit "$rvkit" record E
# Typed "info F:" the line's words are info, F and ":"; what bash keeps before the colon
# is not offered again.
check "" "a whole drive name split at its colon" _rvkit "$rvkit" info F :
unset RVKIT_VDRIVES
check "dvd+r dvd+r-dl dvd+rw" "media kinds" _vdrive "$vdrive" create x.vd --media dvd+
check "--capacity --formatted --media" "vdrive create's options" _vdrive "$vdrive" create x.vd --
check "export" "vdrive commands" _vdrive "$vdrive" ex
if [ -n "$vdrive_sg" ]; then
  check "start stop" "vdrive-sg commands" _vdrive_sg "$vdrive_sg" st
  check "close eject flush load" "vdrive-sg operator actions" _vdrive_sg "$vdrive_sg" control /tmp/s ""
  check "--drive --log" "vdrive-sg start's options" _vdrive_sg "$vdrive_sg" start /tmp/s --
fi

if [ "$failures" -eq 0 ]; then
  echo "PASS bash completion"
else
  echo "FAIL $failures completion checks"
  exit 1
fi
