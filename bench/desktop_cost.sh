#!/usr/bin/env bash
# What the desktop application costs while it stays open: runs the real
# window on a private Xvfb server (with openbox and a private D-Bus session)
# for SECONDS visible and SECONDS hidden (minimised), with the watch loop
# waiting, and reports our process's CPU time and resident memory for each
# phase, and the time from start to the first drawn frame.
#   bench/desktop_cost.sh [path/to/quorvel] [seconds]
set -euo pipefail
binary=$(realpath "${1:-build/quorvel}")
seconds=${2:-30}

if [ "${QV_BENCH_INSIDE:-}" != 1 ]; then
  runtime=$(mktemp -d "/tmp/qv_bench_runtime_$$_XXXXXX")
  trap 'rm -rf "$runtime"' EXIT
  XDG_RUNTIME_DIR="$runtime" QV_BENCH_INSIDE=1 \
    xvfb-run -a -s '-screen 0 1280x1024x24' dbus-run-session -- "$0" "$binary" "$seconds"
  exit
fi

home=$(mktemp -d "/tmp/qv_bench_home_$$_XXXXXX")
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
app=
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null
  kill "$wm" 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT
for _ in $(seq 1 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done

# A configuration whose watch points at this machine, and no start-up dialogs.
data="$home/config/fennlow"
mkdir -p "$data"
echo '{"watches":[{"id":"w1","url":"http://127.0.0.1:9/list?x=barotem.com","criteria":{}}]}' >"$data/cfg.json"
touch "$data/first_run_done" "$data/home_prompt_dismissed"

ticks=$(getconf CLK_TCK)
cpu_ms() { awk -v t="$ticks" '{ print int(($14 + $15) * 1000 / t) }' "/proc/$app/stat"; }
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$app/status"; }
hwm_kb() { awk '/^VmHWM:/ { print $2 }' "/proc/$app/status"; }

start=$(date +%s%N)
HOME="$home" XDG_CONFIG_HOME="$home/config" "$binary" tray --no-update >/dev/null 2>"$home/stderr" &
app=$!

# The first frame: the window is mapped and no longer blank.
window=
while :; do
  window=$(xdotool search --onlyvisible --pid "$app" --name '^토링이$' 2>/dev/null | head -n 1 || true)
  if [ -n "$window" ]; then
    deviation=$(import -window "$window" -colorspace Gray -format '%[fx:standard_deviation]' info: 2>/dev/null || echo 0)
    awk -v d="$deviation" 'BEGIN { exit !(d > 0.01) }' && break
  fi
  kill -0 "$app" 2>/dev/null || { echo "quorvel ended early:"; cat "$home/stderr"; exit 1; }
  sleep 0.01
done
first_frame_ms=$(( ($(date +%s%N) - start) / 1000000 ))

phase() {
  local name=$1 before after
  before=$(cpu_ms)
  sleep "$seconds"
  after=$(cpu_ms)
  awk -v n="$name" -v c=$((after - before)) -v s="$seconds" -v r="$(rss_kb)" \
    'BEGIN { printf "%-8s CPU %6d ms in %d s (%.2f %%), resident %.1f MiB\n", n, c, s, c / (s * 10), r / 1024 }'
}

echo "time to first frame: ${first_frame_ms} ms (resident $(( $(rss_kb) / 1024 )) MiB)"
phase visible
xdotool windowminimize "$window"
phase hidden
echo "peak resident: $(( $(hwm_kb) / 1024 )) MiB ($(awk '/^RssAnon:/ { a = $2 } /^RssFile:/ { f = $2 } END { printf "anonymous %.1f MiB, file-backed %.1f MiB", a / 1024, f / 1024 }' "/proc/$app/status"))"
