# util-linux's eject, blockdev and lsblk on the shim's devices: what they read of /sys (the
# stand-in tree the daemon writes), the block-device ioctls, and the tray they move.

# drive_status DEVICE: CDROM_DRIVE_STATUS (2 tray open, 4 disc ok) through the shim.
drive_status() {
  tool /usr/bin/python3 -c 'import fcntl, os, sys
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_NONBLOCK)
print(fcntl.ioctl(fd, 0x5326, 0))' "$1" && tail -n 1 "$WORK/out"
}

# A pressed CD-ROM of a small image; prints its size in bytes.
pressed_cd() {
  make_tree "$WORK/t" 1
  genisoimage -quiet -R -J -o "$WORK/s1.iso" "$WORK/t" >>"$WORK/referee.log" 2>&1
  VDRIVE import "$WORK/cd.vd" "$WORK/s1.iso" --media cd-rom --pressed >>"$WORK/referee.log" 2>&1 || return 1
  echo $(($(VDRIVE info "$WORK/cd.vd" | sed -nE 's/^capacity: +([0-9]+) blocks.*/\1/p') * 2048))
}

# eject opens the tray (it checks /sys/dev/block/11:0/removable first), eject -t closes it,
# and the disc reads again.
ref_sysfs_eject() {
  local size status
  size=$(pressed_cd) || { fail "vdrive import failed"; return 1; }
  start_daemon "$WORK/cd.vd" || return 1
  tool eject -v /dev/sr0 || { fail "eject failed: $(tail -n 1 "$WORK/out")"; return 1; }
  grep -q 'cdb=1b0000000200 .*status=00' "$WORK/commands.log" || { fail "eject sent no START STOP UNIT (eject)"; return 1; }
  status=$(drive_status /dev/sr0)
  [ "$status" = 2 ] || { fail "after eject the drive status is $status, not 2 (tray open)"; return 1; }
  tool eject -t /dev/sr0 || { fail "eject -t failed: $(tail -n 1 "$WORK/out")"; return 1; }
  status=$(drive_status /dev/sr0)
  [ "$status" = 4 ] || { fail "after eject -t the drive status is $status, not 4 (disc ok)"; return 1; }
  tool blockdev --getsize64 /dev/sr0 && [ "$(tail -n 1 "$WORK/out")" = "$size" ] ||
    { fail "after eject -t the disc does not read as before"; return 1; }
  # A tray locked by a program stays shut: eject unlocks it first, as it does on a real drive.
  tool /usr/bin/python3 -c 'import fcntl, os
fd = os.open("/dev/sr0", os.O_RDONLY | os.O_NONBLOCK)
fcntl.ioctl(fd, 0x5329, 1)' || { fail "CDROM_LOCKDOOR failed"; return 1; }
  tool eject /dev/sr0 && [ "$(drive_status /dev/sr0)" = 2 ] || { fail "eject of a locked tray failed"; return 1; }
}

# blockdev's answers match the disc: its size, 2048-byte sectors, read-write, the report.
ref_sysfs_blockdev() {
  local size
  size=$(pressed_cd) || { fail "vdrive import failed"; return 1; }
  start_daemon "$WORK/cd.vd" || return 1
  tool blockdev --getsize64 /dev/sr0 || { fail "blockdev --getsize64 failed: $(tail -n 1 "$WORK/out")"; return 1; }
  [ "$(tail -n 1 "$WORK/out")" = "$size" ] || { fail "blockdev --getsize64: $(tail -n 1 "$WORK/out"), the disc has $size bytes"; return 1; }
  tool blockdev --getss --getsz /dev/sr0 || { fail "blockdev --getss --getsz failed"; return 1; }
  [ "$(paste -sd ' ' "$WORK/out")" = "2048 $((size / 512))" ] || { fail "blockdev --getss --getsz: $(paste -sd ' ' "$WORK/out")"; return 1; }
  tool blockdev --report /dev/sr0 || { fail "blockdev --report failed: $(tail -n 1 "$WORK/out")"; return 1; }
  out_has "^rw +[0-9]+ +2048 +2048 +0 +$size +/dev/sr0\$" || { fail "blockdev --report: $(tail -n 1 "$WORK/out")"; return 1; }
}

# lsblk lists the drive among the machine's block devices, with its size; an open tray
# leaves it listed with no medium.
ref_sysfs_lsblk() {
  local size
  size=$(pressed_cd) || { fail "vdrive import failed"; return 1; }
  start_daemon "$WORK/cd.vd" || return 1
  tool lsblk -b -n -l -o NAME,MAJ:MIN,RM,SIZE,RO,TYPE || { fail "lsblk failed: $(tail -n 1 "$WORK/out")"; return 1; }
  out_has "^sr0 +11:0 +1 +$size +0 +rom\$" || { fail "lsblk: no sr0 11:0 of $size bytes, type rom: $(grep sr0 "$WORK/out")"; return 1; }
  tool lsblk -S -n -o NAME,HCTL,TYPE,VENDOR,MODEL,REV /dev/sr0 || { fail "lsblk -S failed: $(tail -n 1 "$WORK/out")"; return 1; }
  out_has '^sr0 +0:0:0:0 +rom +BRENK +VDRIVE RW +[0-9.]+' || { fail "lsblk -S: $(tail -n 1 "$WORK/out")"; return 1; }
  operator eject 0 || { fail "operator eject refused"; return 1; }
  tool lsblk -b -n -o NAME,SIZE /dev/sr0 && out_has '^sr0 +0$' || { fail "lsblk with the tray open: $(tail -n 1 "$WORK/out")"; return 1; }
}
