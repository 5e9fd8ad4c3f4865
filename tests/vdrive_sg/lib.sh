# Helpers of the referee runner: fresh discs, the daemon, running a tool through the shim,
# and reading every session back with isoinfo and xorriso. Sourced by run-referees.sh.

# Set by the runner: BUILD (absolute build dir), ROOT (repository), WORK (this referee's dir).
VDRIVE() { env -u LD_PRELOAD "$BUILD/vdrive/vdrive" "$@"; }

note() { echo "$*" >>"$WORK/referee.log"; }
fail() {
  note "FAIL: $*"
  [ -f "$WORK/fail-reason" ] || echo "$*" >"$WORK/fail-reason"
  return 1
}
# A vdrive fault seen on the way: the referee fails, but its remaining steps still run.
fault() {
  note "FAULT: $*"
  echo "$*" >>"$WORK/faults"
}
skip() {
  echo "$*" >"$WORK/skip-reason"
  return 2
}

# new_disc NAME KIND [create options]: a fresh disc file; prints its path.
new_disc() {
  local path=$WORK/$1.vd
  shift
  VDRIVE create "$path" --media "$@" >>"$WORK/referee.log" 2>&1 || return 1
  echo "$path"
}

# start_daemon DISC...: disc k becomes /dev/sr<k> and /dev/sg<k>.
start_daemon() {
  local args=() k=0
  for disc in "$@"; do
    args+=(--drive "/dev/sr$k,/dev/sg$k=$disc")
    k=$((k + 1))
  done
  SG_STATE=$WORK/state
  "$ROOT/scripts/vdrive-sg.sh" start "$BUILD" "$SG_STATE" "${args[@]}" --log "$WORK/commands.log" \
    >"$WORK/env.sh" 2>>"$WORK/referee.log" || fail "daemon did not start"
}

stop_daemon() {
  [ -n "${SG_STATE:-}" ] && "$ROOT/scripts/vdrive-sg.sh" stop "$SG_STATE" >>"$WORK/referee.log" 2>&1
  SG_STATE=
}

# operator ACTION DRIVE [DISC]: what a person does at the drive.
operator() { "$ROOT/scripts/vdrive-sg.sh" control "$BUILD" "$SG_STATE" "$@" >>"$WORK/referee.log" 2>&1; }

# tool CMD...: runs one referee command through the shim; output to $WORK/out (and the log).
tool() {
  note "\$ $*"
  (. "$WORK/env.sh" && timeout 300 "$@") </dev/null >"$WORK/out" 2>&1
  local rc=$?
  cat "$WORK/out" >>"$WORK/referee.log"
  note "-> exit $rc"
  return $rc
}

out_has() { grep -qE -- "$1" "$WORK/out"; }

# make_tree DIR SEED: a few files of known content (text, a nested file, random binary).
make_tree() {
  local dir=$1 seed=$2
  mkdir -p "$dir/sub$seed"
  echo "session $seed text" >"$dir/note$seed.txt"
  head -c $((100000 + seed * 37000)) /dev/urandom >"$dir/data$seed.bin"
  head -c 5000 /dev/urandom >"$dir/sub$seed/inner$seed.bin"
}

# session_start DISC N: the first block of session N, from `vdrive info`.
session_start() {
  VDRIVE info "$1" | sed -nE "s/^session +$2: .*blocks ([0-9]+)-.*/\1/p"
}

# check_tree IMAGE LBA DIR...: the ISO tree at LBA holds every file of the DIRs (merged, as
# genisoimage -M and growisofs -M merge them) with the same contents, by isoinfo and xorriso.
# Names are read from Rock Ridge; with TREE_NAMES=iso (the engine's discs, which carry no
# Rock Ridge, and on DVD no Joliet) as plain ISO 9660 names, upper case with version 1; with
# TREE_NAMES=joliet from the Joliet tree (names with version 1, as isoinfo wants them).
check_tree() {
  local image=$1 lba=$2
  shift 2
  local got=$WORK/extract-$lba names=(-R) kind=${TREE_NAMES:-rock}
  case $kind in
    iso) names=() ;;
    joliet) names=(-J) ;;
  esac
  rm -rf "$got"
  env -u LD_PRELOAD xorriso -indev "$image" -load sbsector "$lba" -osirrox on -extract / "$got" \
    >>"$WORK/referee.log" 2>&1 || { fail "xorriso cannot read the tree at $lba of $image"; return 1; }
  local dir f rel name
  for dir in "$@"; do
    while IFS= read -r f; do
      rel=${f#"$dir"/}
      name=$rel
      case $kind in
        iso) name="${rel^^};1" ;;
        joliet) name="$rel;1" ;;
      esac
      cmp -s "$f" "$got/${name%;1}" ||
        { fail "xorriso: /$rel at session $lba differs or is missing"; return 1; }
      env -u LD_PRELOAD isoinfo -i "$image" -T "$lba" "${names[@]}" -x "/$name" 2>/dev/null |
        cmp -s - "$f" ||
        { fail "isoinfo: /$rel at session $lba differs or is missing"; return 1; }
    done < <(find "$dir" -type f)
  done
  note "tree at $lba of $(basename "$image") holds $* intact"
}

# check_sessions DISC N DIR...: session N, exported with `vdrive export --session N`, holds
# the DIRs at its start.
check_session() {
  local disc=$1 n=$2
  shift 2
  local lba image=$WORK/session$n.iso
  lba=$(session_start "$disc" "$n")
  [ -n "$lba" ] || { fail "vdrive info shows no session $n"; return 1; }
  VDRIVE export "$disc" "$image" --session "$n" >>"$WORK/referee.log" 2>&1 ||
    { fail "vdrive export --session $n failed"; return 1; }
  check_tree "$image" "$lba" "$@"
}

# check_disc DISC DIR...: the whole disc's user data, read at LBA 0 (overwritable media).
# The export (as large as the disc) is kept only when the check fails.
check_disc() {
  local disc=$1
  shift
  VDRIVE export "$disc" "$WORK/disc.iso" --disc >>"$WORK/referee.log" 2>&1 ||
    { rm -f "$WORK/disc.iso"; fail "vdrive export --disc failed"; return 1; }
  check_tree "$WORK/disc.iso" 0 "$@" || return 1
  rm -f "$WORK/disc.iso"
}

disc_status() { VDRIVE info "$1" | sed -nE 's/^status: +//p'; }
