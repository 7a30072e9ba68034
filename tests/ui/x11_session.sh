# Shared by the real-window checks (source it): a private X server on a free
# display, the program under test, and waiting for its windows.
# x11_start sets $work (a scratch folder), $DISPLAY and an EXIT trap that ends
# the program ($app), the server and the scratch folder; a caller with more to
# undo sets x11_extra_cleanup to a command.

# The tools as CMake found them, by name when run by hand.
xdotool() { command "${XDOTOOL:-xdotool}" "$@"; }
xdpyinfo() { command "${XDPYINFO:-xdpyinfo}" "$@"; }

x11_cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  [ -n "${work:-}" ] && rm -rf "$work"
  [ -n "${x11_extra_cleanup:-}" ] && $x11_extra_cleanup
  return 0
}

# x11_start [WIDTHxHEIGHT]
x11_start() {
  work="$(mktemp -d)"
  trap x11_cleanup EXIT
  # The server picks a free display and writes its number to fd 3.
  "${XVFB:-Xvfb}" -displayfd 3 -screen 0 "${1:-1024x768}x24" -nolisten tcp 3>"$work/display" \
    >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "FAIL: the X server did not start"; exit 1; }
  export DISPLAY=":$(head -n 1 "$work/display")"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "FAIL: the X server on $DISPLAY does not answer"; exit 1
}

# wait_for_window TITLE-PATTERN [TENTHS]: prints the window's id, or nothing.
wait_for_window() {
  local found=""
  for _ in $(seq "${2:-100}"); do
    found="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)"
    [ -n "$found" ] && break
    sleep 0.1
  done
  echo "$found"
}

# wait_for_exit PID [TENTHS]: true once the process has ended.
wait_for_exit() {
  for _ in $(seq "${2:-50}"); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  ! kill -0 "$1" 2>/dev/null
}
