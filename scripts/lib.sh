# Shared by the scripts: a private virtual display for Wine's windows.

# Starts Xvfb on a free display unless DISPLAY is already set; exports DISPLAY and remembers
# the pid so that only this server is stopped at the end.
orvx_start_display() {
  if [ -n "${DISPLAY:-}" ]; then return 0; fi
  local n
  for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
  done
  Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp -dpi 96 >/dev/null 2>&1 &
  ORVX_XVFB_PID=$!
  local i
  for i in $(seq 1 200); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    sleep 0.05
  done
  [ -e "/tmp/.X11-unix/X$n" ] || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$n"
}

orvx_stop_display() {
  if [ -n "${ORVX_XVFB_PID:-}" ]; then
    kill "$ORVX_XVFB_PID" 2>/dev/null || true
    wait "$ORVX_XVFB_PID" 2>/dev/null || true
  fi
}
