#!/usr/bin/env bash
# How much faster than real time a headless run records: the bundled show on the default
# machine (the pictures, an opening transition, one pass of the attract loop, a closing, and
# the text screen held 3 s in every recording) without recording and recorded to each
# format: the GIF (4:3, and square), the master (MKV), the copies to share (MP4, WebM, and
# an MP4 at 60 frames a second), the folder of frames. Speeds are against the length of the
# recording (the show and the 3 s of its end) and, in brackets, of the show alone; and an
# MP4 in the crt look. Each is run RUNS times (default 5) and the fastest counts, as the
# machine is shared.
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

# The fastest run's wall time and the processor time (user and system) it took.
fastest() {
  local best="" cpu="" start end took user system used
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s.%N)
    /usr/bin/time -f '%U %S' -o "$work/time" "$quadshow" "${args[@]}" "$@" >/dev/null
    end=$(date +%s.%N)
    took=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')
    read -r user system <"$work/time"
    used=$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')
    if [[ -z $best ]] || awk -v t="$took" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$took; cpu=$used; fi
  done
  echo "$best $cpu"
}

recorded=$(awk -v v="$virtual" 'BEGIN { print v + 3 }')
printf 'the show: %.2f s of virtual time, its recordings %.2f s, fastest of %d runs each\n' "$virtual" "$recorded" "$runs"
printf '%-36s %8s %8s %12s %8s %8s %12s\n' "run" "wall (s)" "cpu (s)" "x real time" "(show)" "goal" "size (bytes)"
report() {
  local name=$1 goal=$2 file=$3 took cpu size=""
  shift 3
  read -r took cpu <<<"$(fastest "$@")"
  [[ -n $file ]] && size=$(du -sb "$work/$file" | cut -f1)
  printf '%-36s %8.3f %8.3f %12.1f %8.1f %8s %12s\n' "$name" "$took" "$cpu" \
    "$(awk -v v="$recorded" -v t="$took" 'BEGIN { print v / t }')" \
    "$(awk -v v="$virtual" -v t="$took" 'BEGIN { print v / t }')" "$goal" "$size"
}
report "headless, no recording" "" ""
report "--record show.gif (1600 x 1200)" "" show.gif --record "$work/show.gif"
report "--record show.gif (320 x 200)" "" show-square.gif --record "$work/show-square.gif" --record-aspect square
report "--record show.mkv (640 x 400)" ">= 20" show.mkv --record "$work/show.mkv"
report "--record show.mp4 (1920 x 1200)" ">= 10" show.mp4 --record "$work/show.mp4"
report "--record show.webm (1920 x 1200)" ">= 10" show.webm --record "$work/show.webm"
report "--record show.mp4 --record-fps 60" ">= 10" show-60.mp4 --record "$work/show-60.mp4" --record-fps 60
report "--record frames/ (640 x 400 PNG)" "" frames --record "$work/frames"
report "--look crt --record crt.mp4 (1600 x 1200)" ">= 10" crt.mp4 --look crt --record "$work/crt.mp4"
