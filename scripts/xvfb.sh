# Sourced: start_xvfb starts a virtual X server on a free display and exports DISPLAY;
# stop_xvfb stops it.
start_xvfb() {
  local n
  for n in $(seq 90 140); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    SELKORA_XVFB_PID=$!
    local tries
    for tries in $(seq 50); do
      [ -e "/tmp/.X11-unix/X$n" ] && { export DISPLAY=":$n"; return 0; }
      kill -0 "$SELKORA_XVFB_PID" 2>/dev/null || break
      sleep 0.1
    done
    kill "$SELKORA_XVFB_PID" 2>/dev/null
  done
  echo "could not start Xvfb" >&2
  return 1
}

stop_xvfb() {
  [ -n "${SELKORA_XVFB_PID:-}" ] && kill "$SELKORA_XVFB_PID" 2>/dev/null && wait "$SELKORA_XVFB_PID" 2>/dev/null
  SELKORA_XVFB_PID=
}
