# Sourced: a headless Wine environment in the build tree for running the Windows tests.
# Usage: . scripts/wine-env.sh BUILD_DIR [win98]
# With win98 the prefix is a second one whose reported Windows version is Windows 98 SE.
_wine_build=${1:?build dir}
_wine_version=${2:-}
export WINEPREFIX="$(cd "$_wine_build" && pwd)/wine-prefix${_wine_version:+-$_wine_version}"
export WINEDEBUG=-all
export WINEARCH=win64
# No Mono or Gecko install dialogs in a headless prefix.
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  DISPLAY= wineboot -i >/dev/null 2>&1 || true
  if [ -n "$_wine_version" ]; then
    wine reg add 'HKCU\Software\Wine' /v Version /d "$_wine_version" /f >/dev/null 2>&1 || true
  fi
  wineserver -w || true
fi
unset _wine_build _wine_version
