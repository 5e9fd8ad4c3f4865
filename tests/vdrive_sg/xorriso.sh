# xorriso referees.

ref_xorriso_toc() {
  start_daemon "$(new_disc cd cd-r)" || return 1
  tool xorriso -outdev /dev/sr0 -toc || { fail "xorriso -toc failed"; return 1; }
  out_has "Media current: CD-R" || { fail "-toc: medium not CD-R"; return 1; }
  out_has "Media status : is blank" || { fail "-toc: blank CD-R not blank"; return 1; }
}

xorriso_commits() {  # three sessions in one run, each -commit growing the tree
  local kind=$1 disc
  disc=$(new_disc disc "$kind") && start_daemon "$disc" || return 1
  for k in 1 2 3; do make_tree "$WORK/s$k" "$k"; done
  # On CD, track at once: session at once is not among vdrive's writing modes yet.
  tool xorriso -dev /dev/sr0 -write_type tao -map "$WORK/s1" / -commit -map "$WORK/s2" / -commit \
    -map "$WORK/s3" / -commit -toc || { fail "xorriso -commit failed: $(grep -m1 FAILURE "$WORK/out")"; return 1; }
  [ "$(grep -c '^ISO session' "$WORK/out")" = 3 ] || { fail "-toc does not show 3 sessions"; return 1; }
  tool xorriso -indev /dev/sr0 -check_media --  # its exit status counts the run-out too
  out_has "Media region : .* \+ good" || { fail "-check_media: no good region"; return 1; }
  # Only the two run-out blocks closing a CD track-at-once track are unreadable, as on
  # real drives; anything else unreadable is a fault.
  if grep -E "Media region : .* - " "$WORK/out" | grep -vqE ", +2 , - "; then
    fail "-check_media: unreadable blocks beyond the run-out"
    return 1
  fi
  stop_daemon
  check_session "$disc" 1 "$WORK/s1" || return 1
  check_session "$disc" 2 "$WORK/s1" "$WORK/s2" || return 1
  check_session "$disc" 3 "$WORK/s1" "$WORK/s2" "$WORK/s3"
}

ref_xorriso_commit_cdr() { xorriso_commits cd-r; }
ref_xorriso_commit_dvdplusr() { xorriso_commits dvd+r; }

xorriso_blank() {  # write one session, blank, expect a blank medium
  local kind=$1 mode=$2 disc
  disc=$(new_disc disc "$kind") && start_daemon "$disc" || return 1
  make_tree "$WORK/s1" 1
  tool xorriso -dev /dev/sr0 -write_type tao -map "$WORK/s1" / -commit ||
    { fail "first session failed: $(grep -m1 FAILURE "$WORK/out")"; return 1; }
  tool xorriso -outdev /dev/sr0 -blank "$mode" -toc ||
    { fail "-blank $mode failed: $(grep -m1 FAILURE "$WORK/out")"; return 1; }
  out_has "Media status : is blank" || { fail "not blank after -blank $mode"; return 1; }
}

ref_xorriso_blank_cdrw() { xorriso_blank cd-rw as_needed; }
ref_xorriso_blank_dvdminusrw() { xorriso_blank dvd-rw deformat_quickest; }

ref_xorriso_format_dvdplusrw() {
  local disc
  disc=$(new_disc disc dvd+rw) && start_daemon "$disc" || return 1
  make_tree "$WORK/s1" 1
  tool xorriso -outdev /dev/sr0 -format as_needed -toc ||
    { fail "-format failed: $(grep -m1 FAILURE "$WORK/out")"; return 1; }
  out_has "Media current: DVD\+RW" || { fail "not DVD+RW"; return 1; }
  tool xorriso -dev /dev/sr0 "${close[@]}" -map "$WORK/s1" / -commit || { fail "write after -format failed"; return 1; }
  stop_daemon
  check_disc "$disc" "$WORK/s1"
}

ref_xorriso_format_dvdminusrw() {
  local disc
  disc=$(new_disc disc dvd-rw) && start_daemon "$disc" || return 1
  make_tree "$WORK/s1" 1
  tool xorriso -outdev /dev/sr0 -format full -toc ||
    { fail "-format full failed: $(grep -m1 FAILURE "$WORK/out")"; return 1; }
  out_has "Media current: DVD-RW restricted overwrite" || { fail "not restricted overwrite"; return 1; }
  tool xorriso -dev /dev/sr0 "${close[@]}" -map "$WORK/s1" / -commit || { fail "write after -format failed"; return 1; }
  stop_daemon
  check_disc "$disc" "$WORK/s1"
}

# Double-layer media (small, layer 0 8192 blocks): a first session with a file larger than
# layer 0 crosses into layer 1; DVD+R DL takes a second session. xorriso writes DVD-R DL only
# closed (-close on), in one session.
xorriso_dl() {  # xorriso_dl KIND MEDIA-TEXT SESSIONS
  local kind=$1 text=$2 sessions=$3 disc close=()
  [ "$sessions" = 1 ] && close=(-close on)
  disc=$(new_disc disc "$kind" --capacity 16384) && start_daemon "$disc" || return 1
  make_tree "$WORK/s1" 1
  head -c $((20 * 1024 * 1024)) /dev/urandom >"$WORK/s1/big1.bin"
  make_tree "$WORK/s2" 2
  tool xorriso -outdev /dev/sr0 -toc || { fail "xorriso -toc failed"; return 1; }
  out_has "Media current: $text" || { fail "-toc: not $text: $(grep -m1 'Media current' "$WORK/out")"; return 1; }
  tool xorriso -dev /dev/sr0 "${close[@]}" -map "$WORK/s1" / -commit ||
    { fail "first session failed: $(grep -m1 FAILURE "$WORK/out")"; return 1; }
  if [ "$sessions" = 2 ]; then
    tool xorriso -dev /dev/sr0 -map "$WORK/s2" / -commit -toc ||
      { fail "second session failed: $(grep -m1 FAILURE "$WORK/out")"; return 1; }
    [ "$(grep -c '^ISO session' "$WORK/out")" = 2 ] || { fail "-toc does not show 2 sessions"; return 1; }
  fi
  tool xorriso -indev /dev/sr0 -check_media --
  if grep -E "Media region : .* - " "$WORK/out"; then fail "-check_media: unreadable blocks"; return 1; fi
  stop_daemon
  check_session "$disc" 1 "$WORK/s1" || return 1
  [ "$sessions" = 2 ] || return 0
  check_session "$disc" 2 "$WORK/s1" "$WORK/s2"
}

ref_xorriso_commit_dvdplusr_dl() { xorriso_dl dvd+r-dl "DVD\+R/DL" 2; }
ref_xorriso_commit_dvdminusr_dl() { xorriso_dl dvd-r-dl "DVD-R/DL sequential recording" 1; }
