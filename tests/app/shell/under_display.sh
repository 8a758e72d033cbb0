#!/usr/bin/env bash
# Runs a window test program on a private X server (Xvfb) with a private
# D-Bus session, a private XDG_RUNTIME_DIR and a small window manager
# (openbox), and passes its exit code on.
#   tests/app/shell/under_display.sh <program> [arguments]
set -euo pipefail
# Listing the tests opens no window: CTest lists them at the start of a run,
# when a display of their own would only cost time on a busy machine.
for arg in "$@"; do
  [ "$arg" = "--gtest_list_tests" ] && exec "$@"
done
if [ "${1:-}" = "--inside" ]; then
  shift
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  # The window manager owns the screen once it has set its root property.
  for _ in $(seq 1 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
  done
  status=0
  "$@" || status=$?
  kill "$wm" 2>/dev/null || true
  wait "$wm" 2>/dev/null || true
  exit "$status"
fi
runtime=$(mktemp -d "/tmp/qv_app_runtime_$$_XXXXXX")
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime"
# Window tests run side by side, each with a display of its own: the search
# for a free display starts at a number of this run's own, so parallel runs
# do not race for the same one.
xvfb-run -a -n $((100 + $$ % 5000)) -s '-screen 0 1280x1024x24' dbus-run-session -- "$0" --inside "$@"
