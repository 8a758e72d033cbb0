#!/usr/bin/env bash
# Times whole runs of `quorvel version` (the process's start-up cost), next to
# /bin/true as the cost of starting any process at all.
#   bench/startup.sh [path/to/quorvel] [runs]
set -euo pipefail
binary=${1:-build/quorvel}
runs=${2:-200}

time_runs() {
  local start end
  start=$(date +%s%N)
  for ((i = 0; i < runs; i++)); do
    "$@" >/dev/null
  done
  end=$(date +%s%N)
  echo $(( (end - start) / runs / 1000 ))
}

"$binary" version >/dev/null
baseline=$(time_runs /bin/true)
version=$(time_runs "$binary" version)
echo "quorvel version: ${version} µs per run, /bin/true: ${baseline} µs per run ($runs runs each)"
