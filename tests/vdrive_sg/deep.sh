# The shim wherever the checkout lives: a stand-in for a checkout whose path is longer than
# a socket address can hold (links to this checkout's scripts, tests and built programs) runs
# referees in two runs at once, each with its own daemons, as two checkouts or two users on
# one machine would. VDRIVE_SG_DEEP=all runs the whole matrix there instead of a sample.

DEEP_SAMPLE_A=(shim-check wodim-tao-multi cdrdao-write-audio cdio-info-cd sysfs-eject)
DEEP_SAMPLE_B=(growisofs-dvd+r xorriso-commit-cd-r rvkit-sg-route cdio-read-cd sysfs-lsblk)

# deep_checkout DIR: makes the stand-in under DIR; prints its path (at least 150 characters).
deep_checkout() {
  local deep=$1/checkout
  while [ ${#deep} -lt 150 ]; do deep=$deep/a-folder-some-way-down; done
  deep=$deep/brenk
  mkdir -p "$deep/build/linux" || return 1
  ln -s "$ROOT/scripts" "$deep/scripts" && ln -s "$ROOT/tests" "$deep/tests" || return 1
  ln -s "$BUILD/vdrive" "$deep/build/linux/vdrive" && ln -s "$BUILD/tools" "$deep/build/linux/tools"
  echo "$deep"
}

# The daemon's socket lives in a private folder: mode 0700, ours, of short path; the state
# directory's link names it, and folder and link go when the daemon stops.
check_runtime_folder() {
  local state=$1 target folder
  target=$(readlink "$state/socket") || { fail "the state directory has no socket link"; return 1; }
  folder=$(dirname "$target")
  [ ${#target} -lt 108 ] || { fail "socket path $target is too long for a socket address"; return 1; }
  [ "$(stat -c '%a %u' "$folder")" = "700 $(id -u)" ] ||
    { fail "runtime folder $folder is not private: $(stat -c '%a %U' "$folder")"; return 1; }
  note "socket $target (state directory $state: ${#state} characters)"
  stop_daemon
  [ ! -e "$folder" ] && [ ! -L "$state/socket" ] ||
    { fail "the runtime folder or the socket link is left after the daemon stopped"; return 1; }
}

# deep_by_hand DIR: a daemon whose state directory is in DIR serves the shim checks, then
# stops and leaves nothing behind. Its log joins this referee's.
deep_by_hand() {
  local outer=$WORK rc=0
  WORK=$1
  mkdir -p "$WORK"
  if ! start_daemon "$(new_disc cd cd-r)"; then
    rc=1
  elif ! tool /usr/bin/python3 "$here/shim_check.py"; then
    fail "shim checks: $(tail -n 1 "$WORK/out")"
    rc=1
  fi
  [ $rc -eq 0 ] && { check_runtime_folder "$SG_STATE" || rc=1; }
  stop_daemon
  cat "$WORK/referee.log" >>"$outer/referee.log"
  local reason
  reason=$(cat "$WORK/fail-reason" 2>/dev/null)
  WORK=$outer
  [ $rc -eq 0 ] || fail "a daemon in the deep checkout: $reason"
}

ref_shim_deep_checkout() {
  local deep a b names=() i
  deep=$(deep_checkout "$WORK") || { fail "cannot make the deep checkout"; return 1; }
  note "checkout stand-in: $deep (${#deep} characters)"
  # One daemon by hand, its state directory deep in the checkout.
  deep_by_hand "$deep/build/linux/by-hand" || return 1

  # Two runs at once from the deep checkout, the sample or (VDRIVE_SG_DEEP=all) every referee.
  a=("${DEEP_SAMPLE_A[@]}") b=("${DEEP_SAMPLE_B[@]}")
  if [ "${VDRIVE_SG_DEEP:-}" = all ]; then
    for n in "${ALL_REFEREES[@]}"; do [ "$n" = shim-deep-checkout ] || names+=("$n"); done
    a=() b=()
    for i in "${!names[@]}"; do
      if [ $((i % 2)) -eq 0 ]; then a+=("${names[$i]}"); else b+=("${names[$i]}"); fi
    done
  fi
  "$deep/tests/vdrive_sg/run-referees.sh" --work "$deep/build/linux/run-a" "$deep/build/linux" \
    "${a[@]}" >"$WORK/run-a.log" 2>&1 &
  local pid_a=$!
  "$deep/tests/vdrive_sg/run-referees.sh" --work "$deep/build/linux/run-b" "$deep/build/linux" \
    "${b[@]}" >"$WORK/run-b.log" 2>&1
  wait $pid_a
  cat "$WORK/run-a.log" "$WORK/run-b.log" >>"$WORK/referee.log"
  local bad
  bad=$(grep -h '^FAIL' "$WORK/run-a.log" "$WORK/run-b.log" | sed -E 's/ \(log: .*//' | cut -c1-200 |
    paste -sd ';')
  [ -z "$bad" ] || { fail "from the deep checkout: $bad"; return 1; }
  [ "$(cat "$WORK/run-a.log" "$WORK/run-b.log" | grep -c '^PASS ')" -eq $((${#a[@]} + ${#b[@]})) ] ||
    note "from the deep checkout, some referees were skipped: $(grep -h '^SKIP' "$WORK"/run-?.log | paste -sd ';')"
  note "from the deep checkout, two runs at once: $((${#a[@]} + ${#b[@]})) referees passed"
}
