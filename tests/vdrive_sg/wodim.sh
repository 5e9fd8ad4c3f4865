# wodim referees, on a fresh CD-R each.

wodim_write() {  # wodim_write DIR [-msinfo value]: one data session, -tao -multi
  local dir=$1 ms=${2:-} iso=$WORK/$(basename "$1").iso
  if [ -n "$ms" ]; then
    (. "$WORK/env.sh" && genisoimage -quiet -R -J -C "$ms" -M /dev/sr0 -o "$iso" "$dir") \
      >>"$WORK/referee.log" 2>&1 || { fail "genisoimage -C $ms -M /dev/sr0 failed"; return 1; }
  else
    genisoimage -quiet -R -J -o "$iso" "$dir" >>"$WORK/referee.log" 2>&1 || return 1
  fi
  tool wodim dev=/dev/sr0 gracetime=2 -tao -multi -data "$iso" ||
    { fail "wodim -tao -multi failed: $(tail -n 1 "$WORK/out")"; return 1; }
}

ref_wodim_checkdrive() {
  start_daemon "$(new_disc cd cd-r)" || return 1
  tool wodim dev=/dev/sr0 -checkdrive || { fail "wodim -checkdrive failed on /dev/sr0"; return 1; }
  out_has "Vendor_info *: 'BRENK" || { fail "no vendor in -checkdrive"; return 1; }
  out_has "Supported modes:.*TAO" || { fail "TAO not among the supported modes"; return 1; }
  tool wodim dev=/dev/sg0 -checkdrive || { fail "wodim -checkdrive failed on /dev/sg0"; return 1; }
}

ref_wodim_prcap() {
  start_daemon "$(new_disc cd cd-r)" || return 1
  tool wodim dev=/dev/sr0 -prcap || { fail "wodim -prcap failed"; return 1; }
  out_has "Does write CD-R media" || { fail "-prcap: no CD-R writing"; return 1; }
  out_has "Buffer size in KB: [1-9]" || { fail "-prcap: no buffer size"; return 1; }
  out_has "Write speed # 0: " || { fail "-prcap: no write speed table"; return 1; }
}

ref_wodim_atip() {
  start_daemon "$(new_disc cd cd-r)" || return 1
  tool wodim dev=/dev/sr0 -atip || { fail "wodim -atip failed"; return 1; }
  # An 80-minute CD-R: ATIP lead-out start 79:59:74.
  out_has "ATIP start of lead out: 359849 \(79:59/74\)" || { fail "-atip: wrong lead-out"; return 1; }
}

ref_wodim_toc() {
  local disc
  disc=$(new_disc cd cd-r) && start_daemon "$disc" || return 1
  make_tree "$WORK/s1" 1
  wodim_write "$WORK/s1" || return 1
  tool wodim dev=/dev/sr0 -toc || { fail "wodim -toc failed"; return 1; }
  out_has "^first: 1 last 1" || { fail "-toc: not one track"; return 1; }
  out_has "^track: +1 lba: +0 .*control: 4" || { fail "-toc: track 1 not a data track at 0"; return 1; }
  out_has "^track: +1 .*mode: 1" || fault "-toc: track 1 mode unknown (READ HEADER refused)"
}

ref_wodim_msinfo() {
  local disc ms lout
  disc=$(new_disc cd cd-r) && start_daemon "$disc" || return 1
  make_tree "$WORK/s1" 1
  wodim_write "$WORK/s1" || return 1
  tool wodim dev=/dev/sr0 -toc || return 1
  lout=$(sed -nE 's/^track:lout lba: +([0-9]+) .*/\1/p' "$WORK/out")
  tool wodim dev=/dev/sr0 -msinfo || { fail "wodim -msinfo failed"; return 1; }
  ms=$(tail -n 1 "$WORK/out")
  # Orange Book: after the first session come its lead-out (6750), the next lead-in (4500)
  # and the first pre-gap (150).
  [ "$ms" = "0,$((lout + 6750 + 4500 + 150))" ] || { fail "-msinfo '$ms', lead-out at $lout"; return 1; }
}

ref_wodim_tao_multi() {
  local disc ms
  disc=$(new_disc cd cd-r) && start_daemon "$disc" || return 1
  make_tree "$WORK/s1" 1
  make_tree "$WORK/s2" 2
  wodim_write "$WORK/s1" || return 1
  tool wodim dev=/dev/sr0 -msinfo || { fail "wodim -msinfo failed"; return 1; }
  ms=$(tail -n 1 "$WORK/out")
  wodim_write "$WORK/s2" "$ms" || return 1
  tool wodim dev=/dev/sr0 -toc || return 1
  out_has "^first: 1 last 2" || { fail "-toc after two sessions: not two tracks"; return 1; }
  out_has "^track: +2 lba: +${ms#*,} " || { fail "track 2 not at the -msinfo address ${ms#*,}"; return 1; }
  stop_daemon
  check_session "$disc" 1 "$WORK/s1" || return 1
  check_session "$disc" 2 "$WORK/s1" "$WORK/s2"
}

ref_wodim_dummy() {
  local disc
  disc=$(new_disc cd cd-r) && start_daemon "$disc" || return 1
  make_tree "$WORK/s1" 1
  genisoimage -quiet -R -J -o "$WORK/s1.iso" "$WORK/s1" >>"$WORK/referee.log" 2>&1
  tool wodim dev=/dev/sr0 gracetime=2 -dummy -tao -multi -data "$WORK/s1.iso" ||
    { fail "wodim -dummy failed: $(tail -n 1 "$WORK/out")"; return 1; }
  tool xorriso -outdev /dev/sr0 -toc
  out_has "Media status : is blank" || { fail "after -dummy the disc is not blank"; return 1; }
  stop_daemon
  [ "$(disc_status "$disc")" = blank ] || { fail "vdrive info: not blank after -dummy"; return 1; }
}

ref_wodim_raw96r() {
  local disc
  disc=$(new_disc cd cd-r) && start_daemon "$disc" || return 1
  make_tree "$WORK/s1" 1
  genisoimage -quiet -R -J -o "$WORK/s1.iso" "$WORK/s1" >>"$WORK/referee.log" 2>&1
  tool wodim dev=/dev/sr0 gracetime=2 -raw96r -data "$WORK/s1.iso" ||
    { fail "wodim -raw96r failed: $(grep -v RLIMIT "$WORK/out" | grep -m1 -iE 'support|illegal|cannot|error')"; return 1; }
  stop_daemon
  check_session "$disc" 1 "$WORK/s1"
}
