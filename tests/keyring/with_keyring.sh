#!/bin/sh
# Runs a command inside a private D-Bus session whose gnome-keyring is unlocked with an empty password.
# (The empty line matters: without a newline the daemon tries to prompt on a display.)
exec dbus-run-session -- sh -c 'echo "" | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec "$@"' sh "$@"
