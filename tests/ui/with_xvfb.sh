#!/bin/sh
# Runs a command on a private X server (Xvfb), with a private home, settings, data and runtime folder, so that
# nothing a UI test does (the application's settings file, its web profile, fonts' caches) reaches the real
# user's. The folder goes when the command ends. With --keyring, the command also gets a private D-Bus
# session with an unlocked gnome-keyring (QtKeychain's automatic log-in and remember-me need one).
set -eu

keyring=""
if [ "${1:-}" = "--keyring" ]; then
  keyring="$(dirname "$0")/../keyring/with_keyring.sh"
  shift
fi

scratch="$(mktemp -d "${TMPDIR:-/tmp}/tornvale-ui.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT INT TERM
mkdir -p "$scratch/home" "$scratch/config" "$scratch/data" "$scratch/cache" "$scratch/runtime"
chmod 0700 "$scratch/runtime"

export HOME="$scratch/home"
export XDG_CONFIG_HOME="$scratch/config"
export XDG_DATA_HOME="$scratch/data"
export XDG_CACHE_HOME="$scratch/cache"
export XDG_RUNTIME_DIR="$scratch/runtime"
export QT_QPA_PLATFORM=xcb
# Qt, Mesa, fontconfig and Chromium keep memory to the end of the process: no leak report in sanitizer builds.
# Chromium inside the web engine frees some objects through a base of another size (not our code, not built
# with the sanitizer): that check is off too.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:new_delete_type_mismatch=0"
# Chromium refuses to run as root with its sandbox on.
if [ "$(id -u)" -eq 0 ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi

# Not exec: the trap removes the folder when the command has ended.
status=0
if [ -n "$keyring" ]; then
  xvfb-run -a -s "-screen 0 1400x900x24" "$keyring" "$@" || status=$?
else
  xvfb-run -a -s "-screen 0 1400x900x24" "$@" || status=$?
fi
exit "$status"
