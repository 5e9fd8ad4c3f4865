# growisofs referees: -Z then -M on one medium, dvd+rw-mediainfo before and after each.

# mediainfo: dvd+rw-mediainfo must see a medium; growisofs reloads the tray after writing,
# and a disc lost on the way is put back (as a person would) and reported as a fault.
mediainfo() {
  tool dvd+rw-mediainfo /dev/sr0
  if out_has "no media mounted"; then
    fault "the medium is gone after growisofs reloaded the tray (START STOP UNIT eject, load)"
    operator load 0 "$DISC" || return 1
    tool dvd+rw-mediainfo /dev/sr0
  fi
  out_has "Mounted Media: +$1" || { fail "dvd+rw-mediainfo: not $1: $(grep -m1 Mounted "$WORK/out")"; return 1; }
}

growisofs_referee() {  # growisofs_referee KIND PROFILE-TEXT overwrite|sessions [create options]
  local kind=$1 profile=$2 layout=$3
  shift 3
  DISC=$(new_disc dvd "$kind" "$@") && start_daemon "$DISC" || return 1
  make_tree "$WORK/s1" 1
  make_tree "$WORK/s2" 2
  mediainfo "$profile" || return 1
  tool growisofs -Z /dev/sr0 -R -J "$WORK/s1" ||
    { fail "growisofs -Z: $(grep -m1 ':-[(\[]' "$WORK/out")"; return 1; }
  mediainfo "$profile" || return 1
  tool growisofs -M /dev/sr0 -R -J "$WORK/s2" ||
    { fail "growisofs -M: $(grep -m1 ':-[(\[]' "$WORK/out")"; return 1; }
  mediainfo "$profile" || return 1
  stop_daemon
  if [ "$layout" = overwrite ]; then
    check_disc "$DISC" "$WORK/s1" "$WORK/s2"
  else
    check_session "$DISC" 1 "$WORK/s1" && check_session "$DISC" 2 "$WORK/s1" "$WORK/s2"
  fi
}

ref_growisofs_dvdplusr() { growisofs_referee dvd+r "1Bh, DVD\+R" sessions; }
ref_growisofs_dvdminusr() { growisofs_referee dvd-r "11h, DVD-R Sequential" sessions; }
ref_growisofs_dvdminusrw() { growisofs_referee dvd-rw "14h, DVD-RW Sequential" sessions; }
ref_growisofs_dvdminusrw_ro() {
  growisofs_referee dvd-rw "13h, DVD-RW Restricted Overwrite" overwrite --formatted
}
ref_growisofs_dvdplusrw() { growisofs_referee dvd+rw "1Ah, DVD\+RW" overwrite; }
