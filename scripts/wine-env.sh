# Sourced: a headless Wine environment in the build tree for running the Windows tests.
# Usage: . scripts/wine-env.sh BUILD_DIR
_wine_build=${1:?build dir}
export WINEPREFIX="$(cd "$_wine_build" && pwd)/wine-prefix"
export WINEDEBUG=-all
export WINEARCH=win64
# No Mono or Gecko install dialogs in a headless prefix.
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  DISPLAY= wineboot -i >/dev/null 2>&1 || true
  wineserver -w || true
fi
unset _wine_build
