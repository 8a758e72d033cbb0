#!/usr/bin/env bash
# Runs a test program in a desktop session of its own: a private X display
# (Xvfb), a private session bus without on-demand services, and a private
# XDG_RUNTIME_DIR. Used as the launcher of test executables: without
# QUORVEL_DESKTOP_SESSION in the environment it runs the program as it is.
set -u
if [ -z "${QUORVEL_DESKTOP_SESSION:-}" ]; then
  exec "$@"
fi
here=$(cd "$(dirname "$0")" && pwd)
runtime=$(mktemp -d "${TMPDIR:-/tmp}/qv_desktop_$$.XXXXXX") || exit 1
chmod 700 "$runtime"
cleanup() { rm -rf "$runtime"; }
trap cleanup EXIT
export XDG_RUNTIME_DIR="$runtime"
# The search for a free display starts at a number of our own, so parallel
# runs do not race for the same one.
xvfb-run -a -n $((100 + $$ % 5000)) -s '-screen 0 1280x1024x24 -nolisten tcp' \
  dbus-run-session --config-file="$here/session_bus.conf" -- "$@"
