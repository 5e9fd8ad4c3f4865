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

# Double-layer media, small (layer 0 8192 blocks) so that a session with a 20 MB file crosses
# from layer 0 into layer 1 as on a full-size disc.
DL_CAPACITY=16384
make_big_tree() {  # make_big_tree DIR SEED: make_tree and a file larger than layer 0
  make_tree "$1" "$2"
  head -c $((20 * 1024 * 1024)) /dev/urandom >"$1/big$2.bin"
}

# layer0_info BLOCKS STATE: dvd+rw-mediainfo's layer boundary line (DVD+R DL) shows BLOCKS and
# STATE (still / no longer).
layer0_info() {
  out_has "L0 Data Zone Capacity: $1\*2KB, can $2 be set" ||
    { fail "dvd+rw-mediainfo: layer 0 not $1 ($2): $(grep -m1 'L0 Data' "$WORK/out")"; return 1; }
}

# DVD+R DL: -Z across the layers with the drive's layer break, then -M; both sessions read back.
ref_growisofs_dvdplusr_dl() {
  DISC=$(new_disc dvd dvd+r-dl --capacity $DL_CAPACITY) && start_daemon "$DISC" || return 1
  make_big_tree "$WORK/s1" 1
  make_tree "$WORK/s2" 2
  mediainfo "2Bh, DVD\+R Double Layer" && layer0_info 8192 still || return 1
  tool growisofs -Z /dev/sr0 -R -J "$WORK/s1" ||
    { fail "growisofs -Z: $(grep -m1 ':-[(\[]' "$WORK/out")"; return 1; }
  mediainfo "2Bh, DVD\+R Double Layer" && layer0_info 8192 "no longer" || return 1
  tool growisofs -M /dev/sr0 -R -J "$WORK/s2" ||
    { fail "growisofs -M: $(grep -m1 ':-[(\[]' "$WORK/out")"; return 1; }
  mediainfo "2Bh, DVD\+R Double Layer" || return 1
  stop_daemon
  check_session "$DISC" 1 "$WORK/s1" && check_session "$DISC" 2 "$WORK/s1" "$WORK/s2"
}

# DVD+R DL with -dvd-compat: growisofs sets the layer break (SEND DVD STRUCTURE 20h) to half
# the session and closes the disc.
ref_growisofs_dvdplusr_dl_compat() {
  DISC=$(new_disc dvd dvd+r-dl --capacity $DL_CAPACITY) && start_daemon "$DISC" || return 1
  make_big_tree "$WORK/s1" 1
  tool growisofs -dvd-compat -Z /dev/sr0 -R -J "$WORK/s1" ||
    { fail "growisofs -dvd-compat -Z: $(grep -m1 ':-[(\[]' "$WORK/out")"; return 1; }
  local split
  split=$(sed -nE 's/.*splitting layers at ([0-9]+) blocks.*/\1/p' "$WORK/out")
  [ -n "$split" ] || { fail "growisofs did not set the layer break"; return 1; }
  mediainfo "2Bh, DVD\+R Double Layer" && layer0_info "$split" "no longer" || return 1
  out_has "Disc status: +complete" || { fail "the disc is not closed"; return 1; }
  stop_daemon
  check_session "$DISC" 1 "$WORK/s1"
}

# DVD-R DL, sequential: growisofs writes one session (it takes no -M there), and only one
# larger than what it reads as layer 0's size: READ DVD STRUCTURE 10h's last layer 0 sector,
# a physical sector number (30000h + L0 - 1). So layer 0 is 200000 blocks here and the session
# some 397,000 (a sparse file of 775 MB), crossing into layer 1; the big files go at the end.
ref_growisofs_dvdminusr_dl() {
  DISC=$(new_disc dvd dvd-r-dl --capacity 400000) && start_daemon "$DISC" || return 1
  make_tree "$WORK/s1" 1
  truncate -s $((396900 * 2048)) "$WORK/s1/big1.bin"
  mediainfo "15h, DVD-R Dual Layer Sequential" || return 1
  tool growisofs -Z /dev/sr0 -R -J "$WORK/s1" ||
    { fail "growisofs -Z: $(grep -m1 ':-[(\[]' "$WORK/out")"; return 1; }
  mediainfo "15h, DVD-R Dual Layer Sequential" || return 1
  stop_daemon
  # dvd+rw-mediainfo shows the layer boundary of DVD+R DL only: ask vdrive.
  VDRIVE info "$DISC" | grep -q "^layer 0: *200000 blocks (fixed), sequential" ||
    { fail "vdrive info: layer 0 not 200000, fixed: $(VDRIVE info "$DISC" | grep '^layer 0')"; return 1; }
  VDRIVE info "$DISC" | grep -qE "^session +1: .*blocks 0-3[0-9]{5}" ||
    { fail "vdrive info: the session does not reach layer 1"; return 1; }
  check_session "$DISC" 1 "$WORK/s1" || return 1
  rm -rf "$DISC" "$WORK"/*.iso "$WORK"/extract-* "$WORK/s1/big1.bin"
}
