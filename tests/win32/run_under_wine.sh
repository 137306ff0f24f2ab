#!/usr/bin/env bash
# Runs a Windows console program under Wine, in a Wine prefix of its own beside the program (made on the
# first run), and waits until Wine's server has gone so that nothing outlives the test.
set -euo pipefail

program="$1"
shift
export WINEPREFIX="$(cd "$(dirname "$program")" && pwd)/wineprefix"
export WINEDEBUG=-all
# No .NET or Gecko installers on the first run; a console program needs neither, nor a display.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

status=0
wine "$program" "$@" </dev/null || status=$?
wineserver -w
exit "$status"
