# Sourced by the scripts that run Windows programs under Wine on a screen of their own:
# `private_display NAME WIDTHxHEIGHT` starts a headless X server (Xvfb) whose display number
# the server picks itself, so runs at the same time never share one; exports DISPLAY; and
# stops the server when the script exits, after the command in $before_display_stops if set.

private_display() {
  local name=$1 size=$2
  _display_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$_display_file" >/dev/null 2>&1 &
  _xvfb_pid=$!
  trap stop_private_display EXIT
  for _ in $(seq 100); do
    [[ -s $_display_file ]] && break
    kill -0 "$_xvfb_pid" 2>/dev/null || { echo "$name: Xvfb did not start" >&2; exit 1; }
    sleep 0.1
  done
  [[ -s $_display_file ]] || { echo "$name: Xvfb gave no display" >&2; exit 1; }
  export DISPLAY=:$(head -1 "$_display_file")
}

stop_private_display() {
  if [[ -n ${before_display_stops:-} ]]; then eval "$before_display_stops"; fi
  kill "$_xvfb_pid" 2>/dev/null || true
  wait "$_xvfb_pid" 2>/dev/null || true
  rm -f "$_display_file"
}
