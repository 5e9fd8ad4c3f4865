# Referees of the drive model: what real tools see of vdrive's answers where recorders are
# particular (next writable address in session at once, capabilities, raw CD-TEXT, DVD-R disc
# at once, the end of a CD-R).

# cdrskin (libburn) sets page 05 before it asks READ TRACK INFORMATION for the next writable
# address: its -msinfo must agree with wodim's, and a session appended at it reads back.
ref_cdrskin_msinfo_multi() {
  command -v cdrskin >/dev/null || { skip "cdrskin not installed"; return; }
  local disc ms ms_wodim iso=$WORK/s2.iso
  disc=$(new_disc cd cd-r) && start_daemon "$disc" || return 1
  make_tree "$WORK/s1" 1
  make_tree "$WORK/s2" 2
  wodim_write "$WORK/s1" || return 1
  tool wodim dev=/dev/sr0 -msinfo || { fail "wodim -msinfo failed"; return 1; }
  ms_wodim=$(tail -n 1 "$WORK/out")
  tool cdrskin dev=/dev/sr0 -msinfo || { fail "cdrskin -msinfo failed"; return 1; }
  ms=$(tail -n 1 "$WORK/out")
  [ "$ms" = "$ms_wodim" ] || { fail "cdrskin -msinfo '$ms', wodim -msinfo '$ms_wodim'"; return 1; }
  (. "$WORK/env.sh" && genisoimage -quiet -R -J -C "$ms" -M /dev/sr0 -o "$iso" "$WORK/s2") \
    >>"$WORK/referee.log" 2>&1 || { fail "genisoimage -C $ms -M /dev/sr0 failed"; return 1; }
  tool cdrskin dev=/dev/sr0 -tao -multi -data "$iso" ||
    { fail "cdrskin -tao -multi failed: $(tail -n 1 "$WORK/out")"; return 1; }
  stop_daemon
  [ "$(session_start "$disc" 2)" = "${ms#*,}" ] ||
    { fail "session 2 not at the -msinfo address ${ms#*,}"; return 1; }
  check_session "$disc" 2 "$WORK/s1" "$WORK/s2"
}

# wodim -prcap reads page 2A: the drive reads CD-DA, plays audio, returns ISRC and the
# catalogue number.
ref_wodim_prcap_audio() {
  start_daemon "$(new_disc cd cd-r)" || return 1
  tool wodim dev=/dev/sr0 -prcap || { fail "wodim -prcap failed"; return 1; }
  local says
  for says in "Does read digital audio blocks" "Does play audio CDs" \
      "Does return CD ISRC information" "Does return CD media catalog number" \
      "Does support C2 error pointers"; do
    out_has "$says" || fault "-prcap: not \"$says\""
  done
}

# icedax takes the MMC way (READ CD of CD-DA) from page 2A and rips a track of a pressed audio
# CD sample for sample.
ref_icedax_audio() {
  command -v icedax >/dev/null || { skip "icedax not installed"; return; }
  wave "$WORK/a.wav" 4 440 && wave "$WORK/b.wav" 5 660 || { fail "no WAVE files"; return 1; }
  printf 'track audio wave=%s\ntrack audio wave=%s pregap=75\n' "$WORK/a.wav" "$WORK/b.wav" \
    >"$WORK/disc.txt"
  VDRIVE build "$WORK/audio.vd" "$WORK/disc.txt" >>"$WORK/referee.log" 2>&1 ||
    { fail "vdrive build failed"; return 1; }
  start_daemon "$WORK/audio.vd" || return 1
  local t
  for t in 1 2; do
    rm -f "$WORK/rip$t.wav"
    # A name relative to the referee's folder (the current one): icedax cuts long paths.
    tool icedax dev=/dev/sr0 -t "$t" -O wav "rip$t.wav" ||
      { fail "icedax -t $t failed"; return 1; }
    out_has "MMC\+CDDA" || { fail "icedax did not take the MMC CD-DA way"; return 1; }
    out_has "recorded successfully" || { fail "icedax -t $t: not recorded successfully"; return 1; }
  done
  # Track 1 runs to track 2's index 1: its samples, then the 75 silent pre-gap blocks.
  local samples=$((300 * 2352))
  cmp -s <(tail -c +45 "$WORK/a.wav") <(tail -c +45 "$WORK/rip1.wav" | head -c $samples) ||
    { fail "icedax: track 1 differs from its WAVE file"; return 1; }
  [ "$(tail -c +$((45 + samples)) "$WORK/rip1.wav" | tr -d '\0' | wc -c)" = 0 ] &&
    [ "$(stat -c %s "$WORK/rip1.wav")" = $((44 + samples + 75 * 2352)) ] ||
    { fail "icedax: track 1 does not end with the 75-block silent pre-gap"; return 1; }
  cmp -s <(tail -c +45 "$WORK/b.wav") <(tail -c +45 "$WORK/rip2.wav") ||
    { fail "icedax: track 2 differs from its WAVE file"; return 1; }
}

# cdrdao's raw driver records CD-TEXT in the lead-in's R-W sub-channel; read-toc reads it
# back (READ TOC format 5) with the tracks.
ref_cdrdao_write_raw_cd_text() {
  local disc
  disc=$(new_disc cd cd-r) && start_daemon "$disc" || return 1
  wave "$WORK/a.wav" 5 440 && wave "$WORK/b.wav" 5 550 || { fail "no WAVE files"; return 1; }
  cat >"$WORK/disc.toc" <<TOC
CD_DA
CD_TEXT { LANGUAGE_MAP { 0 : EN } LANGUAGE 0 { TITLE "Raw referee" PERFORMER "vdrive" } }
TRACK AUDIO
CD_TEXT { LANGUAGE 0 { TITLE "One" PERFORMER "vdrive" } }
FILE "$WORK/a.wav" 0
TRACK AUDIO
CD_TEXT { LANGUAGE 0 { TITLE "Two" PERFORMER "vdrive" } }
FILE "$WORK/b.wav" 0
TOC
  tool cdrdao write --device /dev/sr0 --driver generic-mmc-raw -n "$WORK/disc.toc" ||
    { fail "cdrdao write (raw) failed: $(grep -m1 -iE 'ERROR|cannot' "$WORK/out")"; return 1; }
  out_has "raw P-W sub-channel data mode for CD-TEXT" || fault "cdrdao did not write CD-TEXT raw"
  tool cdrdao read-toc --device /dev/sr0 "$WORK/back.toc" ||
    { fail "cdrdao read-toc after raw writing failed"; return 1; }
  [ "$(grep -c '^TRACK AUDIO' "$WORK/back.toc")" = 2 ] || { fail "read-toc: not two audio tracks"; return 1; }
  local title
  for title in "Raw referee" One Two; do
    grep -q "TITLE \"$title\"" "$WORK/back.toc" || fault "read-toc: no CD-TEXT title \"$title\""
  done
}

# growisofs in DVD-R disc at once with an image of 1,159 blocks: the drive pads the
# reservation's last ECC block and closes the disc.
ref_growisofs_dvdminusr_dao_unaligned() {
  local disc iso=$WORK/s1.iso status
  disc=$(new_disc dvd dvd-r) && start_daemon "$disc" || return 1
  make_tree "$WORK/s1" 1
  genisoimage -quiet -R -J -o "$iso" "$WORK/s1" >>"$WORK/referee.log" 2>&1 || return 1
  [ "$(stat -c %s "$iso")" -le $((1159 * 2048)) ] || { fail "the image is over 1159 blocks"; return 1; }
  truncate -s $((1159 * 2048)) "$iso"
  tool growisofs -use-the-force-luke=dao -Z /dev/sr0="$iso" ||
    { fail "growisofs DAO failed: $(tail -n 1 "$WORK/out")"; return 1; }
  out_has "reserving 1159 blocks" || fault "growisofs did not reserve 1159 blocks"
  tool dvd+rw-mediainfo /dev/sr0 || { fail "dvd+rw-mediainfo failed"; return 1; }
  out_has "Disc status: +complete" || fault "dvd+rw-mediainfo: disc not complete"
  out_has "Track State: +complete" || fault "dvd+rw-mediainfo: track not complete"
  stop_daemon
  status=$(disc_status "$disc")
  [ "$status" = complete ] || fault "vdrive info: $status after disc at once"
  check_session "$disc" 1 "$WORK/s1"
}

# Disc at once on a DVD-R holding a growisofs session: refused (5/64/00) by reservation and
# write alike, the session intact and the disc still appendable.
ref_sgio_dvdminusr_dao_appendable() {
  command -v growisofs >/dev/null || { skip "growisofs not installed"; return; }
  local disc status
  disc=$(new_disc dvd dvd-r) && start_daemon "$disc" || return 1
  make_tree "$WORK/s1" 1
  tool growisofs -Z /dev/sr0 -R -J -quiet "$WORK/s1" ||
    { fail "growisofs -Z failed: $(tail -n 1 "$WORK/out")"; return 1; }
  tool /usr/bin/python3 "$here/sg_dao_check.py" ||
    { fail "disc at once on an appendable DVD-R: $(paste -sd ';' "$WORK/out")"; return 1; }
  stop_daemon
  status=$(disc_status "$disc")
  [ "$status" = appendable ] || { fail "vdrive info: $status, not appendable"; return 1; }
  check_session "$disc" 1 "$WORK/s1"
}

# wodim in track at once on a CD-R of 2,000 blocks: 1,998 blocks and their two run-out blocks
# fit before the ATIP lead-out; with -overburn, 1,999 do not, and the drive refuses the write
# (5/21/00) instead of recording past the lead-out start.
ref_wodim_tao_overburn() {
  local disc iso=$WORK/s1.iso end
  make_tree "$WORK/s1" 1
  genisoimage -quiet -R -J -o "$iso" "$WORK/s1" >>"$WORK/referee.log" 2>&1 || return 1
  disc=$(new_disc fits cd-r --capacity 2000) && start_daemon "$disc" || return 1
  truncate -s $((1998 * 2048)) "$iso"
  tool wodim dev=/dev/sr0 gracetime=2 -tao -data "$iso" ||
    { fail "wodim -tao of 1998 blocks failed: $(tail -n 1 "$WORK/out")"; return 1; }
  stop_daemon
  check_session "$disc" 1 "$WORK/s1" || return 1
  disc=$(new_disc over cd-r --capacity 2000) && start_daemon "$disc" || return 1
  truncate -s $((1999 * 2048)) "$iso"
  if tool wodim dev=/dev/sr0 gracetime=2 -tao -overburn -data "$iso"; then
    fault "wodim -tao -overburn of 1999 blocks succeeded"
  fi
  out_has "logical block address out of range" || fault "wodim: the write was not refused 5/21/00"
  stop_daemon
  end=$(VDRIVE info "$disc" | sed -nE 's/^ +track +1: +start ([0-9]+), size ([0-9]+),.*/\1 \2/p' |
    awk '{ print $1 + $2 }')
  [ -z "$end" ] || [ "$end" -le 2000 ] || fault "track 1 ends at $end, past the lead-out start 2000"
}
