#!/bin/sh
# Runs a command inside a private D-Bus session in which no Secret Service can be started.
here="$(cd "$(dirname "$0")" && pwd)"
exec dbus-run-session --config-file="$here/no-secret-service.conf" -- "$@"
