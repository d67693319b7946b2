#!/usr/bin/env bash
# The peak resident size of a headless video recording at each --record-scale a video takes,
# for each container, beside the size of one picture of that scale (Y'CbCr 4:2:0 for an MP4
# or WebM, 1920N x 1200N; 32-bit RGB for the master, 640N x 400N, up to scale 8): the
# encoder's memory grows with the picture alone, whatever the machine's number of cores.
# Each run records the show's first SECONDS (default 6) of virtual time on the fast machine.
#
#     bench/record_memory.sh [BUILD_DIR] [SECONDS]
set -euo pipefail

build=${1:-build}
seconds=${2:-6}
quadshow=$build/quadshow
pictures=$(cd "$(dirname "$0")/../pictures" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [[ ! -x /usr/bin/time ]]; then
  echo "record_memory.sh: needs GNU time (/usr/bin/time)" >&2
  exit 1
fi

args=(--frontend headless --machine fast --time 12:00:00.00 --seed 1 --dir "$pictures" --until "$seconds")
/usr/bin/time -f %M -o "$work/rss" "$quadshow" "${args[@]}" >/dev/null 2>&1 || true
base=$(tail -n 1 "$work/rss")
printf 'no recording: %d MB peak resident\n' $((base / 1024))
printf '%-6s %6s %12s %10s %12s %16s\n' "file" "scale" "picture" "peak (MB)" "picture (MB)" "peak / picture"
for ext in mp4 mkv webm; do
  scales="1 2 3"
  [[ $ext == mkv ]] && scales="1 2 4 8"
  for scale in $scales; do
    /usr/bin/time -f %M -o "$work/rss" "$quadshow" "${args[@]}" --record "$work/s.$ext" --record-scale "$scale" \
      >/dev/null 2>&1 || true
    kb=$(tail -n 1 "$work/rss")
    if [[ $ext == mkv ]]; then
      w=$((640 * scale)) h=$((400 * scale))
      picture_kb=$((w * h * 4 / 1024))
    else
      w=$((1920 * scale)) h=$((1200 * scale))
      picture_kb=$((w * h * 3 / 2 / 1024))
    fi
    printf '%-6s %6d %12s %10d %12d %16.1f\n' "$ext" "$scale" "${w}x$h" $((kb / 1024)) $((picture_kb / 1024)) \
      "$(awk -v a="$kb" -v b="$picture_kb" 'BEGIN { print a / b }')"
  done
done
# Beyond the codecs' levels the recording is refused before anything is made.
if "$quadshow" "${args[@]}" --record "$work/s.mp4" --record-scale 4 2>"$work/err"; then
  echo "record_memory.sh: --record-scale 4 was taken for an MP4" >&2
  exit 1
fi
printf 'mp4 at scale 4: %s' "$(cat "$work/err")"
echo
