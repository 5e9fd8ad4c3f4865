# Appends that other tools check: rvkit over SG_IO (transport 12) records several sessions
# onto sequential and overwritable DVDs, also on top of what growisofs wrote, and
# dvd+rw-mediainfo, udfinfo, xorriso, isoinfo and pycdlib judge the result. The engine writes
# no Rock Ridge (and on DVD no Joliet), so each referee reads ISO 9660 names (TREE_NAMES, lib.sh).

RVKIT() { tool env RVKIT_TRANSPORT=12 "$BUILD/tools/rvkit" "$@"; }

# rvkit_record N: records tree N (made here) as a new session onto the first device.
rvkit_record() {
  make_tree "$WORK/s$1" "$1"
  RVKIT record D: --quiet "$WORK/s$1"/* ||
    { fail "rvkit record of session $1: $(tail -n 1 "$WORK/out")"; return 1; }
}

# disc_status_is STATUS: dvd+rw-mediainfo's disc status line.
disc_status_is() {
  tool dvd+rw-mediainfo /dev/sr0
  out_has "Disc status: +$1" ||
    { fail "dvd+rw-mediainfo: disc not $1: $(grep -m1 'Disc status' "$WORK/out")"; return 1; }
}

# Two recordings without closing on a sequential DVD: the disc stays appendable after each
# and every session reads back, each later one holding the earlier files too.
ref_appends_rvkit_dvdminusr() {
  local TREE_NAMES=iso
  DISC=$(new_disc dvd dvd-r) && start_daemon "$DISC" || return 1
  rvkit_record 1 && disc_status_is appendable || return 1
  rvkit_record 2 && disc_status_is appendable || return 1
  stop_daemon
  check_session "$DISC" 1 "$WORK/s1" && check_session "$DISC" 2 "$WORK/s1" "$WORK/s2"
}

# A DVD-RW that growisofs recorded incrementally (sequential, appendable): rvkit appends
# two sessions to it, incrementally, and leaves it appendable.
ref_appends_growisofs_rvkit_dvdminusrw() {
  DISC=$(new_disc dvd dvd-rw) && start_daemon "$DISC" || return 1
  make_tree "$WORK/s1" 1
  tool growisofs -Z /dev/sr0 -R -J "$WORK/s1" ||
    { fail "growisofs -Z: $(grep -m1 ':-[(\[]' "$WORK/out")"; return 1; }
  tool dvd+rw-mediainfo /dev/sr0
  out_has "Mounted Media: +14h, DVD-RW Sequential" || { fail "growisofs left no sequential DVD-RW"; return 1; }
  rvkit_record 2 && disc_status_is appendable || return 1
  rvkit_record 3 && disc_status_is appendable || return 1
  stop_daemon
  check_session "$DISC" 1 "$WORK/s1" || return 1
  local TREE_NAMES=iso
  check_session "$DISC" 2 "$WORK/s1" "$WORK/s2" && check_session "$DISC" 3 "$WORK/s1" "$WORK/s2" "$WORK/s3"
}

# check_overwritable DIR...: the whole disc read at LBA 0 holds the DIRs' files by xorriso and
# isoinfo; its UDF descriptors satisfy udfinfo and pycdlib reads every file through UDF.
check_overwritable() {
  local image=$WORK/disc.iso
  VDRIVE export "$DISC" "$image" --disc >>"$WORK/referee.log" 2>&1 ||
    { rm -f "$image"; fail "vdrive export --disc failed"; return 1; }
  check_tree "$image" 0 "$@" || return 1
  if [ -n "${WITH_UDF:-}" ]; then
    env -u LD_PRELOAD udfinfo "$image" >>"$WORK/referee.log" 2>&1 ||
      { fail "udfinfo refuses the disc"; return 1; }
    /usr/bin/python3 - "$image" "$@" >>"$WORK/referee.log" 2>&1 <<'EOF' ||
import os, sys, io, pycdlib
image, dirs = sys.argv[1], sys.argv[2:]
iso = pycdlib.PyCdlib()
iso.open(image)
if not iso.has_udf():
    sys.exit("pycdlib: no UDF on the disc")
for d in dirs:
    for top, _, files in os.walk(d):
        for f in files:
            path = os.path.join(top, f)
            rel = "/" + os.path.relpath(path, d)
            out = io.BytesIO()
            iso.get_file_from_iso_fp(out, udf_path=rel)
            if out.getvalue() != open(path, "rb").read():
                sys.exit("pycdlib UDF: %s differs" % rel)
print("pycdlib reads every file through UDF")
EOF
      { fail "pycdlib cannot read the disc's UDF tree (see the log)"; return 1; }
  fi
  rm -f "$image"
}

# Three rvkit recordings onto a DVD+RW: one volume that grows in place, its ISO 9660 and UDF
# descriptors agreeing after each.
ref_appends_rvkit_dvdplusrw() {
  local TREE_NAMES=iso
  DISC=$(new_disc dvd dvd+rw) && start_daemon "$DISC" || return 1
  rvkit_record 1 && rvkit_record 2 && rvkit_record 3 || return 1
  stop_daemon
  WITH_UDF=1 check_overwritable "$WORK/s1" "$WORK/s2" "$WORK/s3"
}

# growisofs writes the first volume (with or without UDF), rvkit appends to it in place. A
# volume without UDF gets Joliet for its long names in the engine's tree; one with UDF keeps
# UDF, which every reader must then accept, and plain ISO 9660 names.
appends_after_growisofs() {  # appends_after_growisofs KIND [growisofs options] [-- create options]
  local kind=$1 opts=() TREE_NAMES=joliet WITH_UDF=
  shift
  while [ $# -gt 0 ] && [ "$1" != -- ]; do opts+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  if [ "${opts[*]}" = -udf ]; then
    TREE_NAMES=iso
    WITH_UDF=1
  fi
  DISC=$(new_disc dvd "$kind" "$@") && start_daemon "$DISC" || return 1
  make_tree "$WORK/s1" 1
  tool growisofs -Z /dev/sr0 -R -J "${opts[@]}" "$WORK/s1" ||
    { fail "growisofs -Z: $(grep -m1 ':-[(\[]' "$WORK/out")"; return 1; }
  rvkit_record 2 && rvkit_record 3 || return 1
  stop_daemon
  check_overwritable "$WORK/s1" "$WORK/s2" "$WORK/s3"
}
ref_appends_growisofs_rvkit_dvdplusrw() { appends_after_growisofs dvd+rw; }
ref_appends_growisofs_udf_rvkit_dvdplusrw() { appends_after_growisofs dvd+rw -udf; }
ref_appends_growisofs_rvkit_dvdminusrw_ro() { appends_after_growisofs dvd-rw -- --formatted; }
