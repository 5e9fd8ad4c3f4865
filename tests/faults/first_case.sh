# Shared by the fault scripts: the first recording of a blank disc given a fault, then two
# recordings that must succeed. Nothing was recorded before the faulty one, so the disc it
# leaves must take the next recording as a blank disc would (a cut-short tree is ignored,
# never imported, and the next recording says so), and every file of every completed
# recording reads back by xorriso and isoinfo from the last session, the first completed
# session's by pycdlib and 7z.
# Expects $rvkit, $vdrive, $work, readers.sh, a `record DISC OUT SOURCE` function and the
# sources $work/s1 (FIRST.TXT), $work/s2 (BIG2.BIN) and $work/s3 (THIRD.TXT).

# The last block a first recording of $work/s2 writes on MEDIUM, found on a blank copy.
first_last_block() {  # MEDIUM
  local dry="$work/dry.vd"
  rm -f "$dry" "$dry.faults"
  "$vdrive" create "$dry" --media "$1" >/dev/null
  record "$dry" "$work/dry.out" "$work/s2"
  "$vdrive" info "$dry" |
    sed -nE 's/^ +track +[0-9]+: +start ([0-9]+), size [0-9]+, recorded ([0-9]+).*/\1 \2/p' |
    awk '$2 > 0 { l = $1 + $2 - 1 } END { print l }'
  rm -f "$dry"
}

# Sets rc2 (the faulty recording's exit, or "killed"), rc3 (the next two: "0" when both
# succeeded), verdict (ok or FAIL), why and msg (the faulty recording's message).
# SELECTOR is a vdrive fault selector; ACTION a fault, or "kill": a not-ready period from
# the selected command on, the recording killed (SIGKILL) while it waits.
first_case() {  # MEDIUM SELECTOR ACTION
  local m=$1 sel=$2 a=$3 disc="$work/f.vd" recorded n bad f src
  verdict=ok why="" msg="" rc2=0 rc3=na
  rm -f "$disc" "$disc.faults"
  "$vdrive" create "$disc" --media "$m" >/dev/null
  [[ $sel == *lba=LAST* ]] && sel=${sel/lba=LAST/lba=$(first_last_block "$m")}
  if [ "$a" = kill ]; then
    record_killed "$disc" "$work/f2.out" "$work/s2" "$sel"
    rc2=$killed_rc
    [ "$killed_how" = killed ] && rc2=killed
  else
    echo "$sel,$a" >"$disc.faults"
    record "$disc" "$work/f2.out" "$work/s2" || rc2=$?
  fi
  rm -f "$disc.faults"
  [ "$rc2" = 124 ] && { verdict=FAIL; why="faulty recording hung"; return; }
  msg=$(grep -m1 'rvkit:' "$work/f2.out" | cut -c1-70)
  if [ "$rc2" != 0 ] && [ "$rc2" != killed ] && [ -z "$msg" ]; then
    verdict=FAIL why="failure without a message"
    return
  fi
  # Sectors the failed recording left on the disc, written or reserved (a write-once track
  # reserved for it, which the next recording closes and steps over): the next recording
  # must say it ignored them.
  recorded=$("$vdrive" info "$disc" |
    sed -nE 's/^ +track +[0-9]+: .*size ([0-9]+), recorded ([0-9]+), ([a-z]+).*/\1 \2 \3/p' |
    awk '{ s += ($3 == "reserved" ? $1 : $2) } END { print s + 0 }')
  rc3=0
  n=0
  for src in s1 s3; do
    n=$((n + 1))
    record "$disc" "$work/f3.out" "$work/$src" || rc3=$?
    if [ "$rc3" != 0 ]; then
      verdict=FAIL why="recording $n after it: exit $rc3 $(grep -m1 'rvkit:' "$work/f3.out" | cut -c1-60)"
      return
    fi
    if [ $n -eq 1 ] && [ "$rc2" != 0 ] && [ "$recorded" -gt 0 ] &&
      ! grep -q 'did not complete.*ignored' "$work/f3.out"; then
      verdict=FAIL why="the next recording did not say it ignored the failed one"
      return
    fi
  done
  for f in s1/FIRST.TXT s3/THIRD.TXT; do
    bad=$(reads_back "$disc" "${f#*/}" "$work/$f") || { verdict=FAIL; why="${f#*/} by ${bad:-export}"; return; }
  done
  if [ "$rc2" = 0 ]; then
    bad=$(reads_back "$disc" BIG2.BIN "$work/s2/BIG2.BIN") || { verdict=FAIL; why="BIG2.BIN (recorded) by ${bad:-export}"; return; }
  fi
  # The first completed session by pycdlib and 7z, which read the volume at block 16 only:
  # where a failed first recording left its broken session there (a write-once disc),
  # the sessions after it are read by xorriso and isoinfo alone.
  if [ "$rc2" != 0 ] && [ "$recorded" -gt 0 ] &&
    "$vdrive" export "$disc" "$work/s.iso" --session 2 >/dev/null 2>&1; then
    rm -f "$work/s.iso"
    return
  fi
  rm -f "$work/s.iso"
  if [ "$rc2" = 0 ]; then
    # The faulty recording completed: the first session is its own.
    bad=$(first_reads_back "$disc" 1 BIG2.BIN "$work/s2/BIG2.BIN") ||
      { verdict=FAIL; why="first completed session by ${bad:-export}"; }
    return
  fi
  bad=$(first_reads_back "$disc") || { verdict=FAIL; why="first completed session by ${bad:-export}"; }
}
