# cdrdao referees.

ref_cdrdao_disk_info() {
  local disc
  disc=$(new_disc cd cd-r) && start_daemon "$disc" || return 1
  tool cdrdao disk-info --device /dev/sr0 || { fail "disk-info on blank CD-R failed"; return 1; }
  out_has "CD-R empty +: yes" || { fail "blank CD-R not empty"; return 1; }
  make_tree "$WORK/s1" 1
  genisoimage -quiet -R -J -o "$WORK/s1.iso" "$WORK/s1" >>"$WORK/referee.log" 2>&1
  tool wodim dev=/dev/sr0 gracetime=2 -tao -multi -data "$WORK/s1.iso" || return 1
  tool cdrdao disk-info --device /dev/sr0 || { fail "disk-info after a session failed"; return 1; }
  out_has "Sessions +: 1" || { fail "disk-info: not one session"; return 1; }
  out_has "Appendable +: yes" || { fail "disk-info: not appendable"; return 1; }
}

