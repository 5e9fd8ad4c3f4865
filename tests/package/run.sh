#!/usr/bin/env bash
# The Debian package, built from this tree and used as a user would, without root rights.
#
#   tests/package/run.sh [--no-build]
#
# Builds the tree under /usr (cmake --preset package) and its package (cpack --preset
# package), then installs the .deb into a scratch root with dpkg itself, unprivileged:
# `dpkg --force-not-root --force-script-chrootless --root=ROOT`, ROOT's administrative
# folder holding only the status of the packages the .deb depends on, copied from this
# machine's, so that dpkg checks the declared dependencies (the maintainer scripts see
# DPKG_ROOT and leave the host's loader cache alone). From ROOT it runs the installed
# rvkit --version and vdrive --help, records with the installed rvkit onto a virtual disc
# (RVKIT_VDRIVES), starts the installed SG shim (vdrive-sg) and records through it with
# xorriso, checks the man pages against --help and the completion, builds the example
# program (tests/package/example) in a scratch folder outside the tree against the
# installed library with pkg-config and with find_package(RvKit) (shared and static),
# records onto a virtual disc with each, and reads every disc back with xorriso. No
# installed file may name this tree. Then dpkg --purge must leave nothing in ROOT but
# dpkg's own folder. Prints PASS or FAIL lines and ends with PASS or FAIL.
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
root=$(pwd)
build=$root/build/package
jobs=${JOBS:-6}

failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
pass() { echo "PASS $*"; }
die() { echo "FAIL $*"; echo FAIL; exit 1; }

if [ "${1:-}" != --no-build ]; then
  mkdir -p "$root/build"
  { cmake --preset package && cmake --build --preset package -j "$jobs" &&
    cpack --preset package; } >"$build.log" 2>&1 || { tail -n 30 "$build.log"; die "package build"; }
fi
deb=$(ls -t "$build"/rvkit_*.deb 2>/dev/null | head -n 1)
[ -f "$deb" ] || die "no .deb in $build"
pass "built $(basename "$deb")"

work=$(mktemp -d "${TMPDIR:-/tmp}/rvkit-package.XXXXXX")
stop_shim() { [ -n "${shim_state:-}" ] && "$R/usr/bin/vdrive-sg" stop "$shim_state" >/dev/null 2>&1; }
trap 'stop_shim; rm -rf "$work"' EXIT
R=$work/root
admin=$R/var/lib/dpkg

# The package's dependencies, as declared.
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'zlib1g' <<<"$depends" || fail "Depends names no zlib: $depends"
grep -q 'libc6' <<<"$depends" || fail "Depends names no libc6 (the shim's): $depends"
grep -q 'libstdc++6' <<<"$depends" || fail "Depends names no libstdc++6: $depends"
dpkg-deb -c "$deb" | awk '{ print $6 }' >"$work/contents"
for f in ./usr/bin/rvkit ./usr/bin/vdrive ./usr/bin/vdrive-sg ./usr/include/rvkit.h \
         ./usr/libexec/vdrive-sg/vdrive-sgd ./usr/share/man/man1/rvkit.1.gz \
         ./usr/share/man/man1/vdrive.1.gz ./usr/share/man/man1/vdrive-sg.1.gz \
         ./usr/share/bash-completion/completions/rvkit; do
  grep -qx "$f" "$work/contents" || fail "the package has no $f"
done
multiarch=$(gcc -print-multiarch 2>/dev/null || echo x86_64-linux-gnu)
libdir=usr/lib/$multiarch
for f in librvkit.so.2.0.329 librvkit.a pkgconfig/rvkit.pc cmake/RvKit/RvKitConfig.cmake \
         vdrive-sg/libvdrive-sg.so; do
  grep -qx "./$libdir/$f" "$work/contents" || fail "the package has no /$libdir/$f"
done

# A scratch dpkg database knowing the dependencies as installed.
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
: >"$admin/available"
packages=$(sed -E 's/\([^)]*\)//g; s/[|,]/ /g' <<<"$depends")
arch=$(dpkg --print-architecture)
for p in $packages; do
  for name in $(dpkg-query -W -f='${binary:Package} ${Architecture}\n' "$p" 2>/dev/null |
                awk -v a="$arch" '$2 == a || $2 == "all" { print $1 }'); do
    dpkg-query -s "$name" >>"$admin/status" && echo >>"$admin/status"
    : >"$admin/info/$name.list"
  done
done
# dpkg wants ldconfig and start-stop-daemon on PATH, which a user's PATH may lack.
dpkg_root() {
  PATH=$PATH:/usr/sbin:/sbin dpkg --force-not-root --force-script-chrootless --root="$R" --log="$work/dpkg.log" "$@"
}
dpkg_root -i "$deb" >"$work/install.log" 2>&1 || { cat "$work/install.log"; die "dpkg -i"; }
dpkg_root -s rvkit 2>/dev/null | grep -q '^Status: install ok installed' || fail "not installed"
pass "installed into a scratch root with dpkg --root (unprivileged)"

# Nothing installed names the tree it was built from.
if grep -rlaF -e "$root" "$R/usr" >"$work/paths"; then
  fail "installed files name the build tree: $(tr '\n' ' ' <"$work/paths")"
fi

bin=$R/usr/bin
"$bin/rvkit" --version >"$work/version" 2>&1 || fail "rvkit --version: $(cat "$work/version")"
grep -q '^RvKit 2\.0\.329' "$work/version" || fail "rvkit --version says: $(head -n 1 "$work/version")"
"$bin/vdrive" --help >"$work/vhelp" 2>&1 || fail "vdrive --help failed"
grep -q 'vdrive create FILE --media KIND' "$work/vhelp" || fail "vdrive --help: $(head -n 2 "$work/vhelp")"
pass "installed rvkit --version, vdrive --help"

# read_back DISC SESSION FILE_ON_DISC EXPECTED_FILE: the session exported from the disc file
# and read by xorriso holds the file as it was.
read_back() {
  local disc=$1 session=$2 name=$3 expected=$4 out=$work/out.$RANDOM
  "$bin/vdrive" export "$disc" "$out.iso" --session "$session" >/dev/null 2>&1 ||
    { fail "vdrive export $disc --session $session"; return; }
  xorriso -abort_on FAILURE -indev "$out.iso" -osirrox on -extract "/$name" "$out.file" \
    >"$out.log" 2>&1 || { fail "xorriso reads no /$name from $disc: $(tail -n 3 "$out.log")"; return; }
  cmp -s "$out.file" "$expected" || fail "/$name on $disc differs from $expected"
  rm -f "$out.iso" "$out.file" "$out.log"
}

# The installed rvkit records onto a virtual disc.
head -c 300000 /dev/urandom >"$work/data.bin"
mkdir -p "$work/src/sub" && cp "$work/data.bin" "$work/src/sub/data.bin"
"$bin/vdrive" create "$work/rvkit.vd" --media dvd+r
if RVKIT_VDRIVES=$work/rvkit.vd "$bin/rvkit" record D: --quiet --label INSTALLED "$work/src/sub" \
     >"$work/record.log" 2>&1; then
  # xorriso reads the ISO 9660 tree of a DVD's ISO 9660 / UDF image: 8.3 names.
  read_back "$work/rvkit.vd" 1 SUB/DATA.BIN "$work/data.bin"
  pass "installed rvkit record onto a virtual DVD+R, read back by xorriso"
else
  fail "installed rvkit record: $(tail -n 3 "$work/record.log")"
fi

# The installed shim: vdrive-sg finds its daemon and library from its own place; xorriso
# records through the device it makes.
"$bin/vdrive" create "$work/sg.vd" --media cd-r
shim_state=$work/sg-state
if "$bin/vdrive-sg" start "$shim_state" --drive /dev/sr0,/dev/sg0="$work/sg.vd" >"$work/sg.env" 2>&1; then
  grep -q "LD_PRELOAD='$R/$libdir/vdrive-sg/libvdrive-sg.so" "$work/sg.env" ||
    fail "vdrive-sg preloads: $(grep LD_PRELOAD "$work/sg.env")"
  "$bin/vdrive-sg" run "$shim_state" xorriso -abort_on FAILURE -outdev /dev/sr0 \
    -map "$work/data.bin" /shim.bin -commit >"$work/sg-xorriso.log" 2>&1 ||
    fail "xorriso through the installed shim: $(tail -n 3 "$work/sg-xorriso.log")"
  "$bin/vdrive-sg" stop "$shim_state" || fail "vdrive-sg stop"
  shim_state=
  read_back "$work/sg.vd" 1 shim.bin "$work/data.bin"
  pass "xorriso recorded a CD-R through the installed vdrive-sg"
else
  fail "vdrive-sg start: $(cat "$work/sg.env")"
fi

# The man pages and the completion, as installed.
tests/package/man_pages.sh "$R/usr/share/man/man1" "$bin/rvkit" "$bin/vdrive" "$bin/vdrive-sg" ||
  failures=$((failures + 1))
PATH=$bin:$PATH tests/package/completion.sh "$R/usr/share/bash-completion/completions" \
  "$bin/rvkit" "$bin/vdrive" "$bin/vdrive-sg" || failures=$((failures + 1))

# The example program, outside the tree, against the installed library.
example=$work/example
cp -r tests/package/example "$example"
cp "$work/data.bin" "$example/notes.bin"
export PKG_CONFIG_PATH=$R/$libdir/pkgconfig
export PKG_CONFIG_SYSROOT_DIR=
# record_with NAME MEDIUM PROGRAM [ENV...]: the program records notes.bin onto a new disc.
record_with() {
  local name=$1 medium=$2 program=$3
  shift 3
  "$bin/vdrive" create "$work/$name.vd" --media "$medium"
  if (cd "$example" && env RVKIT_VDRIVES="$work/$name.vd" "$@" "$program" D: notes.bin NOTES.BIN \
        EXAMPLE) >"$work/$name.log" 2>&1; then
    read_back "$work/$name.vd" 1 NOTES.BIN "$work/data.bin"
    pass "example built with $name recorded a $medium, read back by xorriso"
  else
    fail "example built with $name: $(tail -n 3 "$work/$name.log")"
  fi
}
cflags=$(pkg-config --cflags rvkit | xargs) && libs=$(pkg-config --libs rvkit) ||
  fail "pkg-config knows no rvkit"
[ "$(realpath -m "${cflags#-I}")" = "$R/usr/include" ] ||
  fail "pkg-config --cflags rvkit: $cflags (the installed headers are in $R/usr/include)"
# shellcheck disable=SC2086 # the flags are words
if cc -std=c11 -Wall -Werror -o "$example/record_pc" "$example/record_file.c" $cflags $libs \
     >"$work/pc-build.log" 2>&1; then
  objdump -p "$example/record_pc" | grep -q 'NEEDED *librvkit\.so\.2$' ||
    fail "the pkg-config build does not use the soname librvkit.so.2"
  record_with pkg-config cd-r "$example/record_pc" LD_LIBRARY_PATH="$R/$libdir"
else
  fail "cc with pkg-config rvkit: $(tail -n 5 "$work/pc-build.log")"
fi
for kind in shared static; do
  static=OFF
  [ $kind = static ] && static=ON
  if cmake -S "$example" -B "$example/build-$kind" -G Ninja -DCMAKE_PREFIX_PATH="$R/usr" \
       -DRVKIT_STATIC=$static >"$work/cmake-$kind.log" 2>&1 &&
     cmake --build "$example/build-$kind" >>"$work/cmake-$kind.log" 2>&1; then
    record_with "find_package-$kind" dvd+r "$example/build-$kind/record_file"
  else
    fail "find_package(RvKit), $kind: $(tail -n 8 "$work/cmake-$kind.log")"
  fi
done
objdump -p "$example/build-static/record_file" 2>/dev/null | grep -q 'NEEDED *librvkit' &&
  fail "the static build needs the shared library"

# Removal leaves nothing behind but dpkg's own folder.
dpkg_root --purge rvkit >"$work/remove.log" 2>&1 || fail "dpkg --purge: $(tail -n 3 "$work/remove.log")"
left=$(cd "$R" && find . -mindepth 1 -not -path './var' -not -path './var/lib' \
         -not -path './var/lib/dpkg' -not -path './var/lib/dpkg/*' | head -n 10)
[ -z "$left" ] || fail "left after removal: $(tr '\n' ' ' <<<"$left")"
compgen -G "$admin/info/rvkit.*" >/dev/null && fail "dpkg still has rvkit's files lists"
dpkg_root -s rvkit >/dev/null 2>&1 && fail "dpkg still lists rvkit as installed"
[ -z "$left" ] && pass "dpkg --purge left nothing"

if [ "$failures" -eq 0 ]; then
  echo PASS
else
  echo "FAIL ($failures)"
  exit 1
fi
