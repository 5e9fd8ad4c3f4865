# Referees for session at once and raw writing: wodim -sao (data and audio), wodim -raw96r
# -multi, and cdrdao write (audio with catalogue, ISRC and CD-TEXT in the lead-in), each on a
# fresh CD-R, read back by the tools and vdrive info.

# wave FILE SECONDS HZ: a 44.1 kHz 16-bit stereo tone.
wave() {
  /usr/bin/python3 - "$@" <<'PY'
import math, struct, sys, wave
path, seconds, hz = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
w = wave.open(path, "wb")
w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)
frames = bytearray()
for i in range(int(44100 * seconds)):
    v = int(12000 * math.sin(2 * math.pi * hz * i / 44100))
    frames += struct.pack("<hh", v, -v)
w.writeframes(bytes(frames)); w.close()
PY
}

ref_wodim_sao() {
  local disc
  disc=$(new_disc cd cd-r) && start_daemon "$disc" || return 1
  make_tree "$WORK/s1" 1
  genisoimage -quiet -R -J -o "$WORK/s1.iso" "$WORK/s1" >>"$WORK/referee.log" 2>&1
  tool wodim dev=/dev/sr0 gracetime=2 -sao -data "$WORK/s1.iso" ||
    { fail "wodim -sao failed: $(grep -v RLIMIT "$WORK/out" | grep -m1 -iE 'support|illegal|cannot|error')"; return 1; }
  tool wodim dev=/dev/sr0 -toc || { fail "wodim -toc after -sao failed"; return 1; }
  out_has "^track: +1 lba: +0 .*control: 4.*mode: 1" || { fail "-toc: track 1 not mode 1 data at 0"; return 1; }
  stop_daemon
  [ "$(disc_status "$disc")" = complete ] || { fail "vdrive info: not complete after -sao"; return 1; }
  check_session "$disc" 1 "$WORK/s1"
}

ref_wodim_sao_audio() {
  local disc
  disc=$(new_disc cd cd-r) && start_daemon "$disc" || return 1
  wave "$WORK/a.wav" 5 440 && wave "$WORK/b.wav" 6 660 || { fail "no WAVE files"; return 1; }
  tool wodim dev=/dev/sr0 gracetime=2 -sao -pad -audio "$WORK/a.wav" "$WORK/b.wav" ||
    { fail "wodim -sao -audio failed: $(grep -v RLIMIT "$WORK/out" | grep -m1 -iE 'support|illegal|cannot|error')"; return 1; }
  tool wodim dev=/dev/sr0 -toc || { fail "wodim -toc after -sao -audio failed"; return 1; }
  out_has "^first: 1 last 2" || { fail "-toc: not two tracks"; return 1; }
  out_has "^track: +2 .*control: 0" || { fail "-toc: track 2 not audio"; return 1; }
  stop_daemon
  VDRIVE info "$disc" | grep -q "track  2: .*audio" || { fail "vdrive info: no audio track 2"; return 1; }
}

ref_cdrdao_write_audio() {
  local disc
  disc=$(new_disc cd cd-r) && start_daemon "$disc" || return 1
  wave "$WORK/a.wav" 5 440 && wave "$WORK/b.wav" 5 550 || { fail "no WAVE files"; return 1; }
  cat >"$WORK/disc.toc" <<TOC
CD_DA
CATALOG "0123456789012"
CD_TEXT { LANGUAGE_MAP { 0 : EN } LANGUAGE 0 { TITLE "Referee" PERFORMER "vdrive" } }
TRACK AUDIO
ISRC "USABC9900001"
CD_TEXT { LANGUAGE 0 { TITLE "One" PERFORMER "vdrive" } }
PREGAP 0:2:0
FILE "$WORK/a.wav" 0
TRACK AUDIO
CD_TEXT { LANGUAGE 0 { TITLE "Two" PERFORMER "vdrive" } }
PREGAP 0:1:0
FILE "$WORK/b.wav" 0
TOC
  # Driver option 0x10: write CD-TEXT in the lead-in.
  tool cdrdao write --device /dev/sr0 --driver generic-mmc:0x10 -n "$WORK/disc.toc" ||
    { fail "cdrdao write failed: $(grep -m1 -iE 'ERROR|cannot' "$WORK/out")"; return 1; }
  tool cdrdao read-toc --device /dev/sr0 "$WORK/back.toc" ||
    { fail "cdrdao read-toc after writing failed"; return 1; }
  grep -q 'CATALOG "0123456789012"' "$WORK/back.toc" || { fail "read-toc: no catalogue number"; return 1; }
  [ "$(grep -c '^TRACK AUDIO' "$WORK/back.toc")" = 2 ] || { fail "read-toc: not two audio tracks"; return 1; }
  grep -q 'START 00:01:00' "$WORK/back.toc" || fault "read-toc: track 2 pre-gap not 1 second"
  grep -q 'TITLE "Two"' "$WORK/back.toc" || fault "read-toc: no CD-TEXT from the lead-in"
}

# wodim -raw96r -multi: every block wodim encodes passes the drive's raw checks (vdrive info
# lists no damaged sector), the lead-in's B0 point leaves the disc appendable, and a second
# session appended in track at once reads back with the first.
ref_wodim_raw96r_multi() {
  local disc ms
  disc=$(new_disc cd cd-r) && start_daemon "$disc" || return 1
  make_tree "$WORK/s1" 1
  make_tree "$WORK/s2" 2
  genisoimage -quiet -R -J -o "$WORK/s1.iso" "$WORK/s1" >>"$WORK/referee.log" 2>&1
  tool wodim dev=/dev/sr0 gracetime=2 -raw96r -multi -data "$WORK/s1.iso" ||
    { fail "wodim -raw96r -multi failed: $(grep -v RLIMIT "$WORK/out" | grep -m1 -iE 'support|illegal|cannot|error')"; return 1; }
  tool wodim dev=/dev/sr0 -msinfo || { fail "wodim -msinfo after -raw96r -multi failed"; return 1; }
  ms=$(tail -n 1 "$WORK/out")
  wodim_write "$WORK/s2" "$ms" || return 1
  stop_daemon
  if VDRIVE info "$disc" | grep -q '^damaged:'; then
    fail "raw blocks from wodim failed the drive's checks: $(VDRIVE info "$disc" | grep '^damaged:' | cut -c1-120)"
    return 1
  fi
  check_session "$disc" 1 "$WORK/s1" && check_session "$disc" 2 "$WORK/s1" "$WORK/s2"
}

# cdrdao read-toc on a pressed audio CD built by vdrive (`vdrive build`): tracks, pre-gaps
# found by scanning Q, catalogue, ISRC and CD-TEXT in two languages, as cdrdao reads them.
ref_cdrdao_read_toc_built() {
  cat >"$WORK/disc.txt" <<DESC
catalog 0123456789012
text 0 language=9 charset=0
text 1 language=0x08 charset=0
disc title.0="Built" performer.0="vdrive" title.1="Gebaut"
track audio tone=440 seconds=5 isrc=USABC9900001 title.0="One" title.1="Eins"
track audio tone=660 seconds=6 pregap=75 title.0="Two" title.1="Zwei"
DESC
  VDRIVE build "$WORK/audio.vd" "$WORK/disc.txt" >>"$WORK/referee.log" 2>&1 ||
    { fail "vdrive build failed"; return 1; }
  start_daemon "$WORK/audio.vd" || return 1
  tool cdrdao read-toc --device /dev/sr0 "$WORK/back.toc" || { fail "cdrdao read-toc failed"; return 1; }
  [ "$(grep -c '^TRACK AUDIO' "$WORK/back.toc")" = 2 ] || { fail "read-toc: not two audio tracks"; return 1; }
  grep -q 'CATALOG "0123456789012"' "$WORK/back.toc" || fault "read-toc: no catalogue number"
  grep -q 'ISRC "USABC9900001"' "$WORK/back.toc" || fault "read-toc: no ISRC for track 1"
  grep -q 'START 00:01:00' "$WORK/back.toc" || fault "read-toc: track 2 pre-gap not 75 blocks"
  grep -q 'TITLE "Zwei"' "$WORK/back.toc" || fault "read-toc: no CD-TEXT of the second language"
}
