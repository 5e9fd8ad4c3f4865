#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12. Idempotent: installs only
# what is missing, and adds the i386 architecture for 32-bit Wine once.
set -euo pipefail

packages=(
  build-essential cmake ninja-build clang-format
  googletest libbenchmark-dev zlib1g-dev
  g++-mingw-w64-i686 libz-mingw-w64-dev
  wine wine32:i386 wine64 xvfb xauth imagemagick
  # xdpyinfo: run.sh asks whether the display it was given answers.
  x11-utils
  # The faces the wizard's dialogs are drawn and measured in under Wine (Wine's own
  # "MS Sans Serif", Tahoma and Marlett; DejaVu Sans for Verdana), named by the UI test.
  fonts-wine fonts-dejavu-core
  xorriso genisoimage wodim udftools libcdio-utils p7zip-full python3-pycdlib
  growisofs dvd+rw-tools cdrdao sox libudfread-dev ffmpeg dvdauthor lsdvd icedax cdrskin
  eject
  clang libclang-rt-dev
  # The Debian package and its test: cpack's DEB generator (dpkg-shlibdeps, file), groff
  # for the man pages' check, pkg-config for the example built against the package.
  dpkg-dev file groff-base pkgconf
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
  need_update=1
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ] || [ -n "${need_update:-}" ]; then
  echo "Installing: ${missing[*]:-(package lists only)}"
  "${sudo_cmd[@]}" apt-get update -q
  if [ ${#missing[@]} -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends \
      "${missing[@]}"
  fi
fi
