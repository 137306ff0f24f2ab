#!/usr/bin/env bash
# The real program from its start screen to the main window: the simulator plays the demo office network on
# 127.0.0.1:2752 (the program always uses that port), the program finds it as the default gateway, a user
# types the demo account into the login screen, and the main window opens. Records the first frame's time and
# the resident memory after the log-in, and a screenshot of the screen.
#
#   e2e_login.sh <tornvale> <tornvale-routersim> <screenshot folder>
#
# It wraps itself: as root it first moves into a private network namespace (so port 2752 is always free),
# then onto a private X server with a private home and keyring (with_xvfb.sh --keyring).
set -euo pipefail

app="$1"
sim="$2"
shots="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
self="$here/$(basename "${BASH_SOURCE[0]}")"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

case "${TORNVALE_E2E_STAGE:-}" in
"")
  if [ "$(id -u)" -eq 0 ] && unshare -n true 2>/dev/null; then
    export TORNVALE_E2E_STAGE=netns
    exec unshare -n -- bash -c 'ip link set lo up && exec "$@"' bash bash "$self" "$@"
  fi
  echo "no private network namespace here (not root, or unshare refused): using the machine's port 2752"
  export TORNVALE_E2E_STAGE=netns
  exec bash "$self" "$@"
  ;;
netns)
  export TORNVALE_E2E_STAGE=display
  exec "$here/with_xvfb.sh" --keyring bash "$self" "$@"
  ;;
display) ;;
*) fail "unknown stage ${TORNVALE_E2E_STAGE}" ;;
esac

port=2752
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  fail "port $port on 127.0.0.1 is taken by another program; the application always connects there (run as root, where the test uses a private network namespace, or stop that program)"
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/tornvale-e2e.XXXXXX")"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

app_log="$work/app.log"
sim_log="$work/sim.log"

# Waits (real time, bounded) until `file` has a line containing `text`.
wait_for_line() {
  local file="$1" text="$2" seconds="$3" what="$4"
  local deadline=$((SECONDS + seconds))
  until grep -qF -- "$text" "$file" 2>/dev/null; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "---- application log ----" >&2
      cat "$app_log" >&2 || true
      fail "$what: no line with '$text' within ${seconds}s"
    fi
    if [ -n "${app_pid:-}" ] && ! kill -0 "$app_pid" 2>/dev/null; then
      echo "---- application log ----" >&2
      cat "$app_log" >&2 || true
      fail "$what: the application has ended"
    fi
    sleep 0.2
  done
}

TORNVALE_SIM_PASSWORD=demo "$sim" --scenario demo-network --user demo --port "$port" >"$sim_log" 2>&1 &
pids+=($!)
wait_for_line "$sim_log" "$port" 10 "simulator start"

TORNVALE_ROUTER_GATEWAY=127.0.0.1 "$app" >"$app_log" 2>&1 &
app_pid=$!
pids+=("$app_pid")

wait_for_line "$app_log" "[WEBVIEW2] userDataFolder=" 20 "web view environment"
wait_for_line "$app_log" "[APP_STARTUP] first frame after " 20 "first frame"
first_frame_ms="$(grep -F "[APP_STARTUP] first frame after " "$app_log" | head -1 | sed 's/.*first frame after \([0-9]*\) ms.*/\1/')"
wait_for_line "$app_log" "[LOGIN]" 20 "login screen"
wait_for_line "$app_log" "[LOGIN] Router Host" 20 "router host from the gateway"
case "$(grep -F "[WEBVIEW2] userDataFolder=" "$app_log")" in
*"$XDG_DATA_HOME"*) ;;
*) fail "the web profile is not under the private data folder: $(grep -F "[WEBVIEW2]" "$app_log")" ;;
esac

window="$(xdotool search --sync --onlyvisible --name '^Tornvale$' | head -1)"
[ -n "$window" ] || fail "no window named Tornvale"
xdotool windowfocus --sync "$window"
# The login view's user name field takes the keys when it opens; give the stack its transition.
sleep 1
xdotool type --delay 40 demo
xdotool key Tab
xdotool type --delay 40 demo
xdotool key Return

wait_for_line "$app_log" "[NETWORK_INFO] اتصال به RouterOS: برقرار است" 30 "main window"
# Let the home list fill before the picture.
sleep 2
kill -0 "$app_pid" 2>/dev/null || fail "the application ended after the log-in"
rss_kb="$(awk '/^VmRSS:/ { print $2 }' "/proc/$app_pid/status")"

# The window's QML printed no warning on the way.
if grep -F ".qml:" "$app_log" >&2; then
  fail "QML warnings in the application's output (above)"
fi

mkdir -p "$shots"
import -window root "$shots/e2e-main-window.png"

echo "first frame: ${first_frame_ms} ms"
echo "resident memory after log-in: ${rss_kb} kB"
echo "screenshot: $shots/e2e-main-window.png"
grep -F "[APP_STARTUP] first frame" "$app_log"
echo "PASS"
