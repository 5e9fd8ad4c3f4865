# libcdio's tools (cd-info, cd-read) on pressed discs built by vdrive: they reach the drive
# through the cdrom driver's ioctls (TOC header and entries, sub-channel, DVD structures,
# sector reads) and read(2), which the shim translates to MMC commands as the sr driver does.

CDINFO() { tool cd-info --no-header --no-device-info --no-cddb "$@"; }

# track_lsn N: the LSN cd-info lists for track N (170: the lead-out).
track_lsn() { sed -nE "s/^ *$1: [0-9:]+ +0*([0-9]+) .*/\1/p" "$WORK/out" | head -n 1; }

# A data CD of two sessions, the second in mode 2 (XA): tracks, session start, file system.
ref_cdio_info_cd() {
  make_tree "$WORK/t" 1
  genisoimage -quiet -R -J -V CDIO_ONE -o "$WORK/s1.iso" "$WORK/t" >>"$WORK/referee.log" 2>&1
  printf 'track mode1 image=s1.iso\nsession\ntrack mode2 image=s1.iso\n' >"$WORK/disc.txt"
  VDRIVE build "$WORK/cd.vd" "$WORK/disc.txt" >>"$WORK/referee.log" 2>&1 || { fail "vdrive build failed"; return 1; }
  start_daemon "$WORK/cd.vd" || return 1
  local second leadout
  second=$(session_start "$WORK/cd.vd" 2)
  leadout=$(VDRIVE info "$WORK/cd.vd" | sed -nE 's/^capacity: +([0-9]+) blocks.*/\1/p')
  CDINFO /dev/sr0 || { fail "cd-info failed: $(grep -m1 -iE 'give up|error' "$WORK/out")"; return 1; }
  out_has '^CD-ROM Track List \(1 - 2\)' || { fail "cd-info: not tracks 1 to 2"; return 1; }
  [ "$(track_lsn 1)" = 0 ] && out_has '^ +1: 00:02:00 +000000 data' || { fail "cd-info: track 1 not data at 0"; return 1; }
  [ "$(track_lsn 2)" = "$second" ] || { fail "cd-info: track 2 at $(track_lsn 2), the second session starts at $second"; return 1; }
  [ "$(track_lsn 170)" = "$leadout" ] || { fail "cd-info: lead-out at $(track_lsn 170), not $leadout"; return 1; }
  out_has "^Last CD Session LSN: $second\$" || { fail "cd-info: last session not at $second"; return 1; }
  out_has '^Disc mode is listed as: CD-(DATA|XA|MIXED)' || fault "cd-info: disc mode $(grep -m1 'Disc mode' "$WORK/out")"
  out_has "label \`CDIO_ONE" || fault "cd-info: no ISO 9660 label CDIO_ONE in its analysis"
}

# An audio CD: tracks, the pre-gap, the catalogue number.
ref_cdio_info_audio() {
  printf 'catalog 0123456789012\ntrack audio tone=440 seconds=4\ntrack audio tone=660 seconds=5 pregap=75\n' \
    >"$WORK/disc.txt"
  VDRIVE build "$WORK/audio.vd" "$WORK/disc.txt" >>"$WORK/referee.log" 2>&1 || { fail "vdrive build failed"; return 1; }
  start_daemon "$WORK/audio.vd" || return 1
  CDINFO /dev/sr0 || { fail "cd-info failed: $(grep -m1 -iE 'give up|error' "$WORK/out")"; return 1; }
  out_has '^Disc mode is listed as: CD-DA' || { fail "cd-info: not CD-DA"; return 1; }
  out_has '^ +1: 00:02:00 +000000 audio' || { fail "cd-info: track 1 not audio at 0"; return 1; }
  # 300 blocks of track 1, then the 75-block pre-gap: track 2 at 375 (00:07:00), 375 long.
  out_has '^ +2: 00:07:00 +000375 audio' || { fail "cd-info: track 2 not audio at 375"; return 1; }
  [ "$(track_lsn 170)" = 750 ] || { fail "cd-info: lead-out at $(track_lsn 170), not 750"; return 1; }
  out_has '^Media Catalog Number \(MCN\): 0123456789012' || fault "cd-info: catalogue number not read"
  out_has '^audio status: ' || fault "cd-info: no audio status (sub-channel)"
}

# Sectors read by cd-read: a mode 1 block with its header (read(2) of the raw sector through
# READ CD), a mode 2 form 1 block (CDROMREADMODE2), and audio blocks against their WAVE.
ref_cdio_read_cd() {
  make_tree "$WORK/t" 1
  genisoimage -quiet -R -J -o "$WORK/s1.iso" "$WORK/t" >>"$WORK/referee.log" 2>&1
  wave "$WORK/a.wav" 2 440 || { fail "no WAVE file"; return 1; }
  printf 'track mode1 image=s1.iso\ntrack audio wave=a.wav\n' >"$WORK/mixed.txt"
  printf 'track mode2 image=s1.iso\n' >"$WORK/xa.txt"
  VDRIVE build "$WORK/mixed.vd" "$WORK/mixed.txt" >>"$WORK/referee.log" 2>&1 &&
    VDRIVE build "$WORK/xa.vd" "$WORK/xa.txt" >>"$WORK/referee.log" 2>&1 || { fail "vdrive build failed"; return 1; }
  start_daemon "$WORK/mixed.vd" "$WORK/xa.vd" || return 1
  local audio
  audio=$(VDRIVE info "$WORK/mixed.vd" | sed -nE 's/^ +track +2: +start ([0-9]+),.*/\1/p')
  [ -n "$audio" ] || { fail "vdrive info: no track 2"; return 1; }

  tool cd-read --no-header -m any -s 16 -n 1 -o "$WORK/any16.bin" /dev/sr0 ||
    { fail "cd-read -m any failed"; return 1; }
  # Header: MSF 00:02:16 in BCD, mode 1; then the user data.
  [ "$(head -c 4 "$WORK/any16.bin" | od -An -tx1 | tr -d ' \n')" = 00021601 ] ||
    { fail "cd-read -m any: block 16's header is $(head -c 4 "$WORK/any16.bin" | od -An -tx1)"; return 1; }
  cmp -s <(tail -c +5 "$WORK/any16.bin" | head -c 2048) <(dd if="$WORK/s1.iso" bs=2048 skip=16 count=1 2>/dev/null) ||
    { fail "cd-read -m any: block 16's user data differs from the image"; return 1; }

  tool cd-read --no-header -m m2f1 -s 16 -n 2 -o "$WORK/xa16.bin" /dev/sr1 ||
    { fail "cd-read -m m2f1 failed"; return 1; }
  cmp -s "$WORK/xa16.bin" <(dd if="$WORK/s1.iso" bs=2048 skip=16 count=2 2>/dev/null) ||
    { fail "cd-read -m m2f1: blocks 16-17 of the XA track differ from the image"; return 1; }

  tool cd-read --no-header -m audio -s $((audio + 10)) -n 3 -o "$WORK/audio.bin" /dev/sr0 ||
    { fail "cd-read -m audio failed"; return 1; }
  cmp -s "$WORK/audio.bin" <(tail -c +45 "$WORK/a.wav" | tail -c +$((10 * 2352 + 1)) | head -c $((3 * 2352))) ||
    { fail "cd-read -m audio: blocks 10-12 of track 2 differ from the WAVE's samples"; return 1; }
  note "cd-read: mode 1 header and data, mode 2 form 1 data and audio samples as written"
}

# DVDs: the book type from DVD_READ_STRUCT, and the track list from the TOC ioctls.
ref_cdio_info_dvd() {
  make_tree "$WORK/t" 1
  genisoimage -quiet -R -J -V CDIO_DVD -o "$WORK/s1.iso" "$WORK/t" >>"$WORK/referee.log" 2>&1
  VDRIVE import "$WORK/rom.vd" "$WORK/s1.iso" --media dvd-rom --pressed >>"$WORK/referee.log" 2>&1 &&
    VDRIVE import "$WORK/plus.vd" "$WORK/s1.iso" --media dvd+r --session >>"$WORK/referee.log" 2>&1 &&
    VDRIVE import "$WORK/minus.vd" "$WORK/s1.iso" --media dvd-r --session --close >>"$WORK/referee.log" 2>&1 ||
    { fail "vdrive import failed"; return 1; }
  start_daemon "$WORK/rom.vd" "$WORK/plus.vd" "$WORK/minus.vd" || return 1
  local k mode
  for k in 0 1 2; do
    mode=$(echo DVD-ROM DVD+R DVD-R | cut -d' ' -f$((k + 1)))
    CDINFO --dvd "/dev/sr$k" || { fail "cd-info --dvd on $mode failed: $(grep -m1 -iE 'give up|error' "$WORK/out")"; return 1; }
    grep -qx "Disc mode is listed as: $mode" "$WORK/out" ||
      { fail "cd-info: $mode listed as $(sed -nE 's/^Disc mode is listed as: //p' "$WORK/out")"; return 1; }
    [ "$(track_lsn 1)" = 0 ] || { fail "cd-info: $mode track 1 not at 0"; return 1; }
    out_has "label \`CDIO_DVD" || fault "cd-info: no ISO 9660 label CDIO_DVD on $mode"
  done
  # The same without --dvd: cd-info stops after naming the medium, as it does on a DVD drive.
  CDINFO /dev/sr0 && out_has '^No further information currently given for DVDs' ||
    fault "cd-info without --dvd did not stop at the DVD-ROM"
}

# The requests themselves (cdrom_ioctls.py), where no tool shows every field: TOC entries in
# both address formats, mode 1, raw and audio sector reads against what was built, the
# catalogue number, the sub-channel, DVD structures, and the errors the drivers give.
ref_shim_cdrom_ioctls() {
  make_tree "$WORK/t" 1
  genisoimage -quiet -R -J -o "$WORK/s1.iso" "$WORK/t" >>"$WORK/referee.log" 2>&1
  wave "$WORK/a.wav" 2 440 || { fail "no WAVE file"; return 1; }
  printf 'catalog 0123456789012\ntrack mode1 image=s1.iso\ntrack audio wave=a.wav\n' >"$WORK/mixed.txt"
  VDRIVE build "$WORK/mixed.vd" "$WORK/mixed.txt" >>"$WORK/referee.log" 2>&1 &&
    VDRIVE import "$WORK/rom.vd" "$WORK/s1.iso" --media dvd-rom --pressed >>"$WORK/referee.log" 2>&1 ||
    { fail "vdrive build or import failed"; return 1; }
  start_daemon "$WORK/mixed.vd" "$WORK/rom.vd" || return 1
  local audio
  audio=$(VDRIVE info "$WORK/mixed.vd" | sed -nE 's/^ +track +2: +start ([0-9]+),.*/\1/p')
  tool /usr/bin/python3 "$here/cdrom_ioctls.py" /dev/sr0 "$WORK/s1.iso" "$audio" "$WORK/a.wav" /dev/sr1 ||
    { fail "$(grep -v 'checks failed' "$WORK/out" | paste -sd ';' | cut -c1-300)"; return 1; }
}
