# Sourced by the test scripts: starts Xvfb on a free display for the window tests and exports
# DISPLAY; the server is stopped when the sourcing shell exits.
qh_start_xvfb() {
  local n
  for n in $(seq 90 140); do
    [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ] && continue
    Xvfb ":${n}" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    QH_XVFB_PID=$!
    for _ in $(seq 1 50); do
      [ -e "/tmp/.X11-unix/X${n}" ] && break
      sleep 0.1
    done
    if kill -0 "$QH_XVFB_PID" 2>/dev/null; then
      export DISPLAY=":${n}"
      trap 'kill $QH_XVFB_PID 2>/dev/null || true' EXIT
      return 0
    fi
  done
  echo "xvfb: no free display found" >&2
  return 1
}
