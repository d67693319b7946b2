#!/usr/bin/env bash
# How much faster than real time a headless run records: the bundled show on the default
# machine (the pictures, an opening transition, one pass of the attract loop, a closing)
# without recording, recorded to a GIF, and recorded to an MP4 at 1600 x 1200 with its sound,
# in the plain look and in the crt look.
# Each is run RUNS times (default 5) and the fastest counts, as the machine is shared.
#
#     bench/record_bench.sh [BUILD_DIR] [RUNS]
set -euo pipefail

build=${1:-build}
runs=${2:-5}
quadshow=$build/quadshow
pictures=$(cd "$(dirname "$0")/../pictures" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

args=(--frontend headless --time 12:00:00.00 --dir "$pictures" --keys "@14+1:B @14+1:Esc")
"$quadshow" "${args[@]}" --trace "$work/t.jsonl" >/dev/null
virtual=$(sed -n 's/^{"t":\([0-9.]*\),"event":"exit".*/\1/p' "$work/t.jsonl")

fastest() {
  local best="" start end took
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s.%N)
    "$quadshow" "${args[@]}" "$@" >/dev/null
    end=$(date +%s.%N)
    took=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')
    if [[ -z $best ]] || awk -v t="$took" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$took; fi
  done
  echo "$best"
}

printf 'the show: %.2f s of virtual time, fastest of %d runs each\n' "$virtual" "$runs"
printf '%-32s %10s %12s %8s\n' "run" "wall (s)" "x real time" "goal"
report() {
  local name=$1 goal=$2 took
  shift 2
  took=$(fastest "$@")
  printf '%-32s %10.3f %12.0f %8s\n' "$name" "$took" "$(awk -v v="$virtual" -v t="$took" 'BEGIN { print v / t }')" "$goal"
}
report "headless, no recording" "" 
report "--record show.gif" ">= 50" --record "$work/show.gif"
report "--record show.mp4 (1600 x 1200)" ">= 10" --record "$work/show.mp4"
report "--look crt --record crt.mp4" ">= 10" --look crt --record "$work/crt.mp4"
ls -l "$work/show.gif" "$work/show.mp4" "$work/crt.mp4" | awk '{printf "%s: %d bytes\n", $NF, $5}' | sed "s|$work/||"
