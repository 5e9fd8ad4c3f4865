# The engine's own Linux route: rvkit over SG_IO (transport 12), on the devices the shim
# makes. Proves the pass-through path against a drive that answers as a device does.

RVKIT() { tool env RVKIT_TRANSPORT=12 "$BUILD/tools/rvkit" "$@"; }

ref_rvkit_sg_route() {
  start_daemon "$(new_disc cd cd-r)" "$(new_disc dvd dvd+rw)" || return 1
  RVKIT scan || { fail "rvkit scan over SG_IO failed: $(tail -n 1 "$WORK/out")"; return 1; }
  out_has '^D: +Brenk VDRIVE RW' || { fail "scan: no D: recorder"; return 1; }
  out_has '^E: ' || { fail "scan: the second device is missing"; return 1; }
  # CD-ROM/R/RW, DVD-ROM/R/RW, DVD+R/RW, DVD-RAM, DVD+R DL, DVD-R DL
  out_has 'mask 0x3FC7' || { fail "scan: capability mask is not 0x3FC7"; return 1; }
  RVKIT drive D: || { fail "rvkit drive D: failed: $(tail -n 1 "$WORK/out")"; return 1; }
  out_has '^Ready: +yes' || { fail "drive D: not ready"; return 1; }
  RVKIT drive Z:
  [ $? -eq 1 ] && out_has 'Err:24' || { fail "an unknown drive was not refused with 24"; return 1; }
}
