#!/usr/bin/env bash
# The real program from its start screen to the main window and through a ban: the simulator plays the demo
# office network on 127.0.0.1:2752 (the program always uses that port) with its devices moving bytes, the
# program finds it as the default gateway, a user types the demo account into the login screen, the main
# window opens with live rates, the user opens a device, bans it, finds it in the banned tab and unbans it.
# The router's own lists (read with tornvale-cli) must follow. Records the first frame's time and the resident
# memory after the log-in, and screenshots of each step.
#
#   e2e_login.sh <tornvale> <tornvale-routersim> <tornvale-cli> <screenshot folder>
#
# It wraps itself: as root it first moves into a private network namespace (so port 2752 is always free),
# then onto a private X server with a private home and keyring (with_xvfb.sh --keyring).
set -euo pipefail

app="$1"
sim="$2"
cli="$3"
shots="$4"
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

TORNVALE_SIM_PASSWORD=demo "$sim" --scenario demo-network --user demo --port "$port" --traffic-every 1 \
  >"$sim_log" 2>&1 &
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
# The badge column of the first rows as the main window opens, before any rate has been measured.
import -window "$window" -crop 130x360+110+320 "$work/rates-1.png"
# Let the home list fill before the picture.
sleep 2
kill -0 "$app_pid" 2>/dev/null || fail "the application ended after the log-in"
rss_kb="$(awk '/^VmRSS:/ { print $2 }' "/proc/$app_pid/status")"


mkdir -p "$shots"
import -window root "$shots/e2e-main-window.png"

# ---- the home tab: live rates, a ban from the device screen, the banned tab, the unban ----
# Positions are the window's own (1280 x 720, Persian, right to left): rows at the top of the connected list,
# the badges at their left end.
click_at() {
  xdotool mousemove --window "$window" "$1" "$2" click 1
  sleep "${3:-1}"
}
banned_addresses() {
  TORNVALE_PASSWORD=demo "$cli" banned --host 127.0.0.1 --port "$port" --user demo 2>/dev/null | awk 'NR > 1 { print $1 }'
}

# The rates arrive: the badge column differs from the picture taken as the window opened (the demo devices
# move steady rates, so the figures themselves stay put once measured).
sleep 3
import -window "$window" -crop 130x360+110+320 "$work/rates-2.png"
changed_pixels="$(compare -metric AE "$work/rates-1.png" "$work/rates-2.png" null: 2>&1 || true)"
[ "${changed_pixels%% *}" -gt 0 ] 2>/dev/null || fail "no live rates appeared (changed pixels: $changed_pixels)"
import -window root "$shots/e2e-home-rates.png"

# Open the second device of the list and ban it from its screen (its operations are at the bottom).
click_at 690 450 2
wait_for_line "$app_log" "[DEVICE_DETAIL] IP: " 10 "device screen"
device_ip="$(grep -F "[DEVICE_DETAIL] IP: " "$app_log" | tail -1 | sed 's/.*IP: //')"
[ -n "$device_ip" ] || fail "the device screen names no address"
banned_addresses | grep -qxF "$device_ip" && fail "$device_ip is banned before the test bans it"
xdotool mousemove --window "$window" 630 490
for _ in $(seq 1 15); do
  xdotool click 5
  sleep 0.05
done
sleep 1
import -window root "$shots/e2e-device-screen.png"
click_at 640 635 1.5
import -window root "$shots/e2e-ban-dialog.png"
click_at 470 420 1
deadline=$((SECONDS + 20))
until banned_addresses | grep -qxF "$device_ip"; do
  [ "$SECONDS" -lt "$deadline" ] || fail "the router does not list $device_ip as banned after the ban"
  sleep 0.5
done
sleep 2
import -window root "$shots/e2e-banned-tab.png"

# The banned tab is shown, in the router's order: find the device's row (rows with a MAC are taller) and press
# its unban button, then confirm.
row_top=282
row_center=""
while read -r address mac _; do
  height=70
  [ "$mac" != "-" ] && height=91
  if [ "$address" = "$device_ip" ]; then
    row_center=$((row_top + height / 2))
    break
  fi
  row_top=$((row_top + height + 10))
done < <(TORNVALE_PASSWORD=demo "$cli" banned --host 127.0.0.1 --port "$port" --user demo 2>/dev/null | awk 'NR > 1')
[ -n "$row_center" ] || fail "no banned row for $device_ip"
click_at 146 "$row_center" 1.5
import -window root "$shots/e2e-unban-dialog.png"
click_at 473 419 1
wait_for_line "$app_log" "[UNBAN] target ip=$device_ip" 20 "unban"
wait_for_line "$app_log" "[UNBAN] still banned after cleanup: false" 20 "unban"
banned_addresses | grep -qxF "$device_ip" && fail "the router still lists $device_ip as banned after the unban"
sleep 2
import -window root "$shots/e2e-after-unban.png"
echo "banned and unbanned $device_ip"

# The window's QML printed no warning on the way.
if grep -F ".qml:" "$app_log" >&2; then
  fail "QML warnings in the application's output (above)"
fi

echo "first frame: ${first_frame_ms} ms"
echo "resident memory after log-in: ${rss_kb} kB"
echo "screenshot: $shots/e2e-main-window.png"
grep -F "[APP_STARTUP] first frame" "$app_log"
echo "PASS"
