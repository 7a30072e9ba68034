# Shared by the real-window checks (source it): a private X server on a free
# display, the program under test, and waiting for its windows.
# x11_start sets $work (a scratch folder), $DISPLAY and an EXIT trap that ends
# the program ($app), the server and the scratch folder; a caller with more to
# undo sets x11_extra_cleanup to a command.

# The tools as CMake found them, by name when run by hand.
xdotool() { command "${XDOTOOL:-xdotool}" "$@"; }
xdpyinfo() { command "${XDPYINFO:-xdpyinfo}" "$@"; }

# wait_for_folder EXPECTED: waits up to 10 s for `ls | sort` of the current
# folder to print EXPECTED; sets $actual to what it printed last.
wait_for_folder() {
  for _ in $(seq 100); do
    actual="$(ls | sort)"
    [ "$actual" = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

# wait_for_exit PID [TENTHS]: true once the process has ended.
wait_for_exit() {
  for _ in $(seq "${2:-50}"); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  ! kill -0 "$1" 2>/dev/null
}

# Waits for the server to be gone, so that the next check's server never
# meets this one's display or socket.
x11_stop_server() {
  [ -n "${xvfb:-}" ] || return 0
  kill "$xvfb" 2>/dev/null || true
  wait_for_exit "$xvfb" 50 || kill -KILL "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  xvfb=""
}

x11_cleanup() {
  if [ -n "${app:-}" ]; then
    kill "$app" 2>/dev/null || true
    wait_for_exit "$app" 30 || kill -KILL "$app" 2>/dev/null || true
  fi
  x11_stop_server
  [ -n "${work:-}" ] && rm -rf "$work"
  [ -n "${x11_extra_cleanup:-}" ] && $x11_extra_cleanup
  return 0
}

x11_start_server() {
  rm -f "$work/display"
  # The server picks a free display and writes its number to fd 3.
  # -noreset: no reset whenever the last client leaves, the suspect when a
  # CI run's program could not reach its server.
  "${XVFB:-Xvfb}" -displayfd 3 -screen 0 "$x11_screen" -nolisten tcp -noreset 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "FAIL: the X server did not start"; cat "$work/xvfb.log"; exit 1; }
  export DISPLAY=":$(head -n 1 "$work/display")"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "FAIL: the X server on $DISPLAY does not answer"; cat "$work/xvfb.log"; exit 1
}

# x11_start [WIDTHxHEIGHT]
x11_start() {
  work="$(mktemp -d)"
  trap x11_cleanup EXIT
  x11_screen="${1:-1024x768}x24"
  x11_start_server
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

# start_program [-t TENTHS] COMMAND...: starts COMMAND in the background with
# its output in $work/log, sets $app, and sets $window to its first window
# titled Zentaro (empty if none came). A program that could not reach the X
# server is the check's own trouble, not the program's: the server is started
# again, up to twice, and the program with it.
start_program() {
  local tenths=100
  if [ "$1" = "-t" ]; then tenths="$2"; shift 2; fi
  local attempt
  for attempt in 1 2 3; do
    "$@" >"$work/log" 2>&1 &
    app=$!
    window="$(wait_for_window '^Zentaro$' "$tenths")"
    [ -n "$window" ] && return 0
    kill -0 "$app" 2>/dev/null && return 0
    grep -q 'could not connect to display' "$work/log" || return 0
    [ "$attempt" != 3 ] || return 0
    echo "note: the program could not reach the X server on $DISPLAY; starting the server again"
    if kill -0 "$xvfb" 2>/dev/null; then echo "(the server is running)"; else echo "(the server has ended)"; fi
    ls -la /tmp/.X11-unix 2>&1 || true
    cat "$work/xvfb.log"
    x11_stop_server
    x11_start_server
  done
}
