#!/usr/bin/env bash
# The wizard end to end under Wine, as a user meets it: E:\Brenk.exe started from a kit disc
# (Windows 98 SE mode, the engine's 9x driver, vdrive's rvvxd.vxd), "Record My Documents" of
# a sample folder the prefix takes as its "My Documents", the data page filled, Record, the
# finish page; then the session exported from the virtual disc and read back by xorriso, 7z
# and pycdlib, every name and every file's checksum. The wizard is worked by
# brenk_wizard_driver.exe through control numbers and page positions, so the same steps run
# in every language.
#
# Runs: each language on CD-R (languages chosen in the welcome page's box), DVD+R and DVD-R
# (the DVD-R left appendable), a second session on the same disc, the close-disc choice (a
# closed disc without the program's files, which the launcher then refuses), a disc one
# block too small, a write error injected in vdrive, and Cancel while recording. With --full
# every language on every medium. Screenshots of each page go to
# MINGW_BUILD_DIR/wizard-screenshots/.
#
#   scripts/wine-wizard-test.sh MINGW_BUILD_DIR LINUX_BUILD_DIR [--full]
# Prints PASS/FAIL lines; exits non-zero when a run failed.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mingw=$(cd "${1:?mingw build dir}" && pwd)
linux=$(cd "${2:?linux build dir}" && pwd)
full=${3:-}
rvkit=$linux/tools/rvkit
vdrive=$linux/vdrive/vdrive
kit=$mingw/kit
driver=$mingw/app/brenk_wizard_driver.exe
work=$mingw/wine-wizard
shots=$mingw/wizard-screenshots
for f in "$kit/Brenk.exe" "$driver" "$mingw/vdrive/rvvxd.vxd" "$rvkit" "$vdrive"; do
  [ -e "$f" ] || { echo "FAIL setup: $f not built"; exit 1; }
done
for tool in Xvfb import xorriso 7z iconv; do
  command -v $tool >/dev/null || { echo "FAIL setup: $tool missing"; exit 1; }
done
rm -rf "$work" "$shots"
mkdir -p "$work" "$shots"

failures=0
pass() { echo "PASS $*"; }
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

. "$root/scripts/private-display.sh"
before_display_stops='wineserver -k >/dev/null 2>&1'
private_display wine-wizard-test 1024x768
. "$root/scripts/wine-kit.sh"
kit_prefix "$work/prefix"
keep_wineserver

# The driver's output is in the Windows code page of the prefix.
drv() { wine "$driver" "$@" 2>/dev/null | tr -d '\r' | iconv -f CP1252 -t UTF-8; }
shot() { import -window root "$shots/$1.png" 2>/dev/null || true; }

# ---- Texts of each language ------------------------------------------------------------

# lang_code NAME: the language file of the language the welcome page's box names.
lang_code() {
  case $1 in
    English) echo en ;; Español) echo es ;; Deutsch) echo de ;; Italiano) echo it ;;
    Français) echo fr ;; *) echo "?" ;;
  esac
}
# text CODE ENGLISH: that language's text for an English one (the language files map them).
text() {
  if [ "$1" = en ]; then printf '%s' "$2"; return; fi
  awk -v id="msgid \"$2\"" '$0 == id { getline; sub(/^msgstr "/, ""); sub(/"$/, ""); print; exit }' \
    "$root/resources/lang/$1.po"
}

# ---- The sample "My Documents" ---------------------------------------------------------

# make_sample DIR SEED: nested folders, an empty file, a file of 2049 bytes, a few MB of
# random data, names with spaces and accents of the Windows code page.
make_sample() {
  local d=$1 seed=$2
  mkdir -p "$d/Dossier été $seed/Sous-dossier à deux" "$d/Leerer Ordner $seed"
  : >"$d/vide $seed.txt"
  head -c 2049 /dev/urandom >"$d/Dossier été $seed/exact 2049.bin"
  head -c 3000000 /dev/urandom >"$d/Dossier été $seed/Sous-dossier à deux/données $seed.bin"
  printf 'Grüße aus der Küche %s\r\n' "$seed" >"$d/Notes de réunion $seed.txt"
}
make_sample "$work/docs1" 1
make_sample "$work/docs2" 2
# A big one for Cancel while the recording runs.
mkdir -p "$work/docs-big"
head -c 150000000 /dev/urandom >"$work/docs-big/big random.bin"
top_level() { find "$1" -mindepth 1 -maxdepth 1 | wc -l; }

# ---- One run of the wizard -------------------------------------------------------------

# wizard NAME DISC LANGUAGE_ITEM HOW [close]: starts E:\Brenk.exe on DISC, picks the language
# item of the welcome page's box ("" keeps the stored one), Record My Documents, Record; HOW
# is "finish" (stays to the finish page, whose title and detail are then in $finish_title
# and $finish_detail) or "cancel" (Cancel once the recording runs: the wizard must close
# without the finish page). Sets $lang to the language's code. Returns 1 on a failure.
wizard() {
  local name=$1 disc=$2 item=$3 how=$4 close=${5:-} out
  finish_title= finish_detail= lang=
  (cd "$work" && VDRIVE_VXD_DISCS=$(winpath "$disc") wine 'E:\Brenk.exe' \
    </dev/null >"$work/$name.wine.log" 2>&1 &)
  drv page Brenk 0 120000 >/dev/null || { shot "$name-no-wizard"; fail "$name: no welcome page"; return 1; }
  if [ -n "$item" ]; then
    out=$(drv combo Brenk 1345 "$item")
    if [ "$out" != "selected $item" ]; then
      # The wizard restarts in the language picked.
      drv gone Brenk 30000 >/dev/null
      drv page Brenk 0 60000 >/dev/null || { fail "$name: no welcome page after the language switch"; return 1; }
    fi
  fi
  lang=$(lang_code "$(drv texts Brenk | sed -n 's/^text 1345 //p')")
  shot "$name-1-welcome"
  drv click Brenk 1277 >/dev/null
  drv press Brenk next
  drv page Brenk 3 30000 >/dev/null || { shot "$name-no-data-page"; fail "$name: no data page"; return 1; }
  local i
  for i in $(seq 600); do drv enabled Brenk next && break; sleep 0.2; done
  local rows want
  rows=$(drv texts Brenk | sed -n 's/^rows //p')
  want=$(($(top_level "$my_docs") + 1))
  [ "$rows" = "$want" ] || { shot "$name-data-page"; fail "$name: the data page lists $rows rows, not $want"; return 1; }
  if [ -n "$close" ]; then
    [ "$(drv click Brenk 1319)" = "checked 1" ] || { fail "$name: the close-disc box did not tick"; return 1; }
  fi
  shot "$name-2-data"
  drv press Brenk next
  drv page Brenk 4 30000 >/dev/null || { shot "$name-no-recording-page"; fail "$name: no recording page"; return 1; }
  if [ "$how" = cancel ]; then
    drv wait-text Brenk 1187 '^\(.+\)$' 120000 >/dev/null ||
      { shot "$name-not-recording"; fail "$name: the recording did not start"; return 1; }
    shot "$name-3-recording"
    drv press Brenk cancel
    drv gone Brenk 300000 5 >"$work/$name.gone"
    case $? in
      0) ;;
      3) shot "$name-finish"; fail "$name: the finish page came after Cancel"; return 1 ;;
      *) shot "$name-still-open"; fail "$name: the wizard stayed open after Cancel"; return 1 ;;
    esac
    # The stopped recording closes what it wrote before the program ends.
    program_exits 180 || { fail "$name: the program did not end"; return 1; }
    return 0
  fi
  drv wait-text Brenk 1187 '^\(.+\)$' 60000 >/dev/null && shot "$name-3-recording"
  drv page Brenk 5 600000 >/dev/null || { shot "$name-no-finish-page"; fail "$name: no finish page"; return 1; }
  shot "$name-4-finish"
  local texts
  texts=$(drv texts Brenk)
  finish_title=$(sed -n 's/^text 1250 //p' <<<"$texts")
  finish_detail=$(sed -n 's/^text 1282 //p' <<<"$texts")
  drv press Brenk finish
  drv gone Brenk 30000 >/dev/null || fail "$name: the wizard stayed open after Finish"
  program_exits || fail "$name: the program did not end"
}

# last_session DISC: "NUMBER START" of the disc's last recorded session (vdrive info).
last_session() {
  "$vdrive" info "$1" | sed -nE 's/^session +([0-9]+): .*blocks ([0-9]+)-([0-9]+).*/\1 \2 \3/p' |
    awk '$2 != $3 { s = $1 " " $2 } END { print s }'
}

# reads_back NAME DISC MEDIA [--kit|--no-kit] DIR...: the last session holds the DIRs.
reads_back() {
  local name=$1 disc=$2 media=$3
  shift 3
  local session start
  read -r session start <<<"$(last_session "$disc")"
  [ -n "$start" ] || { fail "$name: vdrive info shows no session"; return 1; }
  "$vdrive" export "$disc" "$work/$name.iso" --session "$session" >/dev/null ||
    { fail "$name: vdrive export --session $session"; return 1; }
  if /usr/bin/python3 "$root/tests/app_launch/read_session.py" "$work/$name.iso" "$start" \
       "${media%%[-+]*}" "$@" >"$work/$name.read"; then
    pass "$name: session $session read back: $(sed 's/^PASS //' "$work/$name.read" | tr '\n' ';')"
  else
    fail "$name: session $session: $(grep -v '^PASS' "$work/$name.read" | tr '\n' ';')"
  fi
  rm -f "$work/$name.iso"
}

# success NAME DISC ITEM MEDIA [close]: a run that must end "Completed successfully" in the
# language shown, and the new session read back.
success() {
  local name=$1 disc=$2 item=$3 media=$4 close=${5:-}
  wizard "$name" "$disc" "$item" finish "$close" || return 1
  local want
  want=$(text "$lang" "Completed successfully")
  if [ -z "$finish_title" ] || [ "$finish_title" != "$want" ] || [ -n "$finish_detail" ]; then
    fail "$name ($lang): the finish page says \"$finish_title\" \"$finish_detail\", not \"$want\""
    return 1
  fi
  pass "$name ($lang): finish page \"$finish_title\""
  local kit_rule=--kit
  [ -n "$close" ] && kit_rule=--no-kit
  reads_back "$name" "$disc" "$media" $kit_rule "${expect_dirs[@]}"
}

# disc_state DISC: vdrive info's status line.
disc_state() { "$vdrive" info "$1" | sed -nE 's/^status: +//p'; }

# ---- The runs --------------------------------------------------------------------------

my_docs=$work/docs1
my_documents "$my_docs"
expect_dirs=("$work/docs1")

# Every language on CD-R; English last, so the later runs read English texts. The language
# libraries follow English in the welcome page's box.
languages=(1 2 3 4 0)
media=(cd-r)
[ "$full" = --full ] && media=(cd-r dvd+r dvd-r)
declare -A seen
for m in "${media[@]}"; do
  for item in "${languages[@]}"; do
    disc=$work/lang$item-$m.vd
    kit_disc "$disc" "$m" || { fail "lang$item-$m: kit disc"; continue; }
    success "lang$item-$m" "$disc" "$item" "$m" && seen[$lang]=1
  done
done
[ "${#seen[@]}" = 5 ] && pass "all five languages: ${!seen[*]}" || fail "languages seen: ${!seen[*]}"

if [ "$full" != --full ]; then
  for m in dvd+r dvd-r; do
    kit_disc "$work/en-$m.vd" "$m" || { fail "en-$m: kit disc"; continue; }
    success "en-$m" "$work/en-$m.vd" "" "$m"
  done
fi
state=$(disc_state "$work/lang0-cd-r.vd")
[[ $state == appendable* ]] && pass "cd-r: appendable after the run ($state)" || fail "cd-r: disc $state"
dvd_r=$work/en-dvd-r.vd
[ "$full" = --full ] && dvd_r=$work/lang0-dvd-r.vd
state=$(disc_state "$dvd_r")
[[ $state == appendable* ]] && pass "dvd-r: appendable after the run ($state)" || fail "dvd-r: disc $state"

# A second run on the English CD-R disc: a new session with both folders.
my_docs=$work/docs2
my_documents "$my_docs"
expect_dirs=("$work/docs1" "$work/docs2")
success second-session "$work/lang0-cd-r.vd" "" cd-r

# The close-disc box on a DVD-R: a closed disc, its last session without the program's
# files; the launcher then refuses it.
my_docs=$work/docs1
my_documents "$my_docs"
expect_dirs=("$work/docs1")
kit_disc "$work/close-dvd-r.vd" dvd-r && success close-disc "$work/close-dvd-r.vd" "" dvd-r close
state=$(disc_state "$work/close-dvd-r.vd")
[[ $state == complete* || $state == closed* ]] && pass "close-disc: the disc is closed ($state)" ||
  fail "close-disc: the disc is $state"
(cd "$work" && VDRIVE_VXD_DISCS=$(winpath "$work/close-dvd-r.vd") wine 'E:\Brenk.exe' \
  </dev/null >/dev/null 2>&1 &)
message=$(drv answer " Brenk" 1309 120000 | sed -n 's/^message //p')
shot close-disc-5-refused
[ "$message" = "The drive E: does not contain a valid disc for Brenk." ] &&
  pass "close-disc: the launcher refuses the closed disc: $message" ||
  fail "close-disc: the launcher said \"$message\""
program_exits || fail "close-disc: the program did not end"

# A disc one block too small for the run: the session the first DVD+R run recorded (the same
# folder onto the same kit) tells the image's size and where it starts; the disc's free
# blocks then fall one short of it. Ends on "Not enough space on disc", nothing recorded.
reference=$work/en-dvd+r.vd
[ "$full" = --full ] && reference=$work/lang0-dvd+r.vd
read -r start size <<<"$("$vdrive" info "$reference" 2>/dev/null |
  sed -nE 's/^ +track +2: +start ([0-9]+), size [0-9]+, recorded ([0-9]+).*/\1 \2/p')"
if [ -n "${size:-}" ]; then
  kit_disc "$work/small-dvd+r.vd" dvd+r "" --capacity $((start + size - 1)) ||
    fail "too-small: kit disc"
  wizard too-small "$work/small-dvd+r.vd" "" finish
  want="$(text en "Not enough space on disc")."
  [[ $finish_title == "Failed (while "*")" && $finish_detail == "$want" ]] &&
    pass "too-small: \"$finish_title\" \"$finish_detail\"" ||
    fail "too-small: the finish page says \"$finish_title\" \"$finish_detail\""
  [ "$(last_session "$work/small-dvd+r.vd" | cut -d' ' -f1)" = 1 ] ||
    fail "too-small: a session was recorded: $(last_session "$work/small-dvd+r.vd")"
else
  fail "too-small: no second session on the first DVD+R to take the size from"
fi

# A write error in the middle of the recording.
kit_disc "$work/write-error-cd-r.vd" cd-r || fail "write-error: kit disc"
echo 'op=write10,nth=40,sense=3/0C/00' >"$work/write-error-cd-r.vd.faults"
wizard write-error "$work/write-error-cd-r.vd" "" finish
[[ $finish_title == "Failed (while Recording)" && $finish_detail =~ ^\(E:\)\ .*Write\ Error.*\.$ ]] &&
  pass "write-error: \"$finish_title\" \"$finish_detail\"" ||
  fail "write-error: the finish page says \"$finish_title\" \"$finish_detail\""
rm -f "$work/write-error-cd-r.vd.faults"

# Cancel while recording onto a disc with two sessions: the wizard closes, the earlier
# sessions stay readable.
my_docs=$work/docs-big
my_documents "$my_docs"
cp "$work/lang0-cd-r.vd" "$work/cancel-cd-r.vd"
before=$(last_session "$work/cancel-cd-r.vd")
if wizard cancel "$work/cancel-cd-r.vd" "" cancel; then
  pass "cancel: the wizard closed without the finish page"
  # Whatever the stop left, the last readable session still holds both folders.
  read -r session start <<<"$before"
  "$vdrive" export "$work/cancel-cd-r.vd" "$work/cancel.iso" --session "$session" >/dev/null &&
    /usr/bin/python3 "$root/tests/app_launch/read_session.py" "$work/cancel.iso" "$start" cd --kit \
      "$work/docs1" "$work/docs2" >"$work/cancel.read" &&
    pass "cancel: session $session still reads back: $(sed 's/^PASS //' "$work/cancel.read" | tr '\n' ';')" ||
    fail "cancel: session $session after Cancel: $(grep -v '^PASS' "$work/cancel.read" | tr '\n' ';')"
  echo "    disc after Cancel: $(disc_state "$work/cancel-cd-r.vd"), $("$vdrive" info "$work/cancel-cd-r.vd" |
    grep -c '^session.*closed') sessions closed (what the stopped recording wrote is closed as one)"
  rm -f "$work/cancel.iso"
fi

echo "wizard screenshots: $(find "$shots" -name '*.png' | wc -l) in $shots"
[ "$failures" -eq 0 ]
